// The target-hand builders: every style as a recipe of steps read by one interpreter, plus the
// fixed shapes (three-colour chows, straights, seven pairs, thirteen orphans...) the recipes use.
#include <array>
#include <initializer_list>
#include <vector>

#include "mahjong/planner.h"
#include "platform/crt.h"

namespace quenor {
namespace {

// Bound of the redraws of a fixed shape's parameters. On a fresh 2- or 4-player pool every shape
// fits within a few draws; only the 3-player pool can make a shape impossible.
constexpr int kShapeBound = 1000;

int RandBelow(int n) { return n > 0 ? EngineRand() % n : 0; }
bool Coin() { return EngineRand() % 2 == 0; }

enum TOp : u8 {
  kOpPair, kOpPung, kOpChow,  // arg: category, -1 the recipe's suit
  kOpDragonPung,
  kOpFixedPair, kOpFixedPung,  // arg: kind
  kOpSetReach, kOpSetNaki,     // arg: 0 or 1
  kOpReachHalf, kOpNakiHalf, kOpNakiThird, kOpNakiThirdIfNoReach, kOpNakiHalfIfNoReach, kOpNakiIsNotReach,
  kOpPickSuit,                 // the recipe's suit = 2 + a random value below 3
  kOpShape,                    // arg: TShape
  kOpCall,                     // arg: recipe id
  kOpChoice,                   // a random value below alts.size() picks the recipe run
};

enum TShape : int {
  kShapeThreeColour, kShapeOpenThreeColour, kShapeStraight, kShapePureDouble,
  kShapeSevenPairs, kShapeOrphans, kShapeTerminalChows, kShapeTwoSuits19, kShapeTwoSuits30,
  kShapeLittleDragonsSuit, kShapeLittleDragons, kShapeSets29, kShapeSevenPair, kShapeSevenPung,
  kShapeSetPair63, kShapeSetPung63, kShapePair67, kShapePung67, kShapeWindPair93, kShapeWindPung93,
  kShapeBigDragons, kShapeStyle97, kShapeStyle102, kShapeTail104, kShapeStyle89,
};

struct TStep {
  TOp op;
  int arg;
  std::vector<int> alts;
};
using TSteps = std::vector<TStep>;

struct TBook {
  std::vector<TSteps> recipes;
  std::array<int, 107> style{};
  int reach, simples, full_flush, half_flush, orphans, closed_chows, pure_double, seven_pairs, open_three,
      all_pungs, dragon, three_colour, pure_straight, style5, little_suit, little, triple, default_mix, set_a, set_b,
      fallback97;
};

// Recipe notation.
TStep P(int c) { return {kOpPair, c, {}}; }
TStep K(int c) { return {kOpPung, c, {}}; }
TStep S(int c) { return {kOpChow, c, {}}; }
TStep D() { return {kOpDragonPung, 0, {}}; }
TStep FixP(int k) { return {kOpFixedPair, k, {}}; }
TStep FixK(int k) { return {kOpFixedPung, k, {}}; }
TStep R(int v) { return {kOpSetReach, v, {}}; }
TStep N(int v) { return {kOpSetNaki, v, {}}; }
TStep RHalf() { return {kOpReachHalf, 0, {}}; }
TStep NHalf() { return {kOpNakiHalf, 0, {}}; }
TStep NThird() { return {kOpNakiThird, 0, {}}; }
TStep NThirdIfR0() { return {kOpNakiThirdIfNoReach, 0, {}}; }
TStep NHalfIfR0() { return {kOpNakiHalfIfNoReach, 0, {}}; }
TStep NNotR() { return {kOpNakiIsNotReach, 0, {}}; }
TStep PickSuit() { return {kOpPickSuit, 0, {}}; }
TStep Shape(TShape s) { return {kOpShape, s, {}}; }
TStep Call(int id) { return {kOpCall, id, {}}; }

TBook& Book();

int Def(TSteps steps) {
  Book().recipes.push_back(std::move(steps));
  return static_cast<int>(Book().recipes.size()) - 1;
}
TStep Choice(std::initializer_list<int> alts) { return {kOpChoice, 0, alts}; }
TStep ChoiceOf(std::initializer_list<TSteps> alts) {
  TStep st{kOpChoice, 0, {}};
  for (const TSteps& a : alts) st.alts.push_back(Def(a));
  return st;
}
// A ½ | B ½ and A ⅔ | B ⅓.
TStep Coin(TSteps a, TSteps b) { return ChoiceOf({std::move(a), std::move(b)}); }
TStep TwoThirds(TSteps a, TSteps b) {
  const int ia = Def(std::move(a)), ib = Def(std::move(b));
  return Choice({ib, ia, ia});
}
TSteps Cat(std::initializer_list<TSteps> parts) {
  TSteps out;
  for (const TSteps& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
TSteps FourChows(int c) { return {S(c), S(c), S(c), S(c)}; }
TSteps FourPungs(int c) { return {K(c), K(c), K(c), K(c)}; }
// Flush bodies on a fixed or picked suit (-1).
TSteps FullFlushBody(int t) { return {P(t), K(t), S(t), TwoThirds({S(t)}, {K(t)}), TwoThirds({S(t)}, {K(t)})}; }
TSteps HalfFlushBody(int t) {
  return {P(5), ChoiceOf({{K(5)}, {K(t)}, {K(5)}}), S(t), TwoThirds({S(t)}, {K(t)}), TwoThirds({S(t)}, {K(t)})};
}

void BuildBook(TBook& b) {
  b.reach = Def({N(0), R(1), P(0), S(0), S(6), Coin({S(0)}, {K(0)}), Coin({S(0)}, {K(0)})});
  b.simples = Def({R(0), NThird(), P(1), S(1), S(1), Coin({S(1)}, {K(1)}), Coin({S(1)}, {K(1)})});
  b.full_flush = Def(Cat({{RHalf(), NThirdIfR0(), PickSuit()}, FullFlushBody(-1)}));
  b.half_flush = Def(Cat({{N(0), RHalf(), NThirdIfR0(), PickSuit()}, HalfFlushBody(-1)}));
  b.orphans = Def({N(0), R(1), Shape(kShapeOrphans)});
  b.closed_chows = Def(Cat({{N(0), R(1), P(0)}, FourChows(0)}));
  b.pure_double = Def({R(1), N(0), P(0), Shape(kShapePureDouble), S(0), K(0)});
  b.seven_pairs = Def({R(1), N(0), Shape(kShapeSevenPairs)});
  b.open_three = Def({R(0), N(1), Shape(kShapeOpenThreeColour), K(0), P(0)});
  b.all_pungs = Def(Cat({{R(0), N(1), P(0)}, FourPungs(0)}));
  b.dragon = Def({N(1), R(0), P(0), K(6), K(5), S(0), S(0)});
  b.three_colour = Def({R(0), N(1), P(0), Shape(kShapeThreeColour), K(0)});
  b.pure_straight = Def({R(0), N(1), P(0), Shape(kShapeStraight), K(0)});
  b.style5 = Def({N(1), R(0), N(0),
                  ChoiceOf({Cat({{RHalf(), NThirdIfR0()}, HalfFlushBody(3)}), {R(1), Call(b.reach)},
                            {R(1), Call(b.reach)}})});
  b.little_suit = Def({N(1), R(0), Shape(kShapeLittleDragonsSuit)});
  b.little = Def({N(1), R(0), Shape(kShapeLittleDragons)});
  b.triple = Def({Choice({b.dragon, b.half_flush, b.all_pungs}), R(0), N(1)});
  b.default_mix = Def({Choice({b.closed_chows, b.simples, b.closed_chows, b.three_colour, b.reach, b.pure_double}),
                       NThird(), RHalf()});
  b.set_a = Def({Choice({b.dragon, b.three_colour, b.reach, b.pure_double})});
  b.set_b = Def({Choice({b.dragon, b.closed_chows, b.reach, b.pure_double})});
  b.fallback97 = Def({Choice({b.reach, b.half_flush, b.all_pungs})});

  const int p0_s0x4 = Def(Cat({{P(0)}, FourChows(0)}));
  const int p0_k0x4 = Def(Cat({{P(0)}, FourPungs(0)}));
  const int d_p0_s0s0k0 = Def({D(), P(0), S(0), S(0), K(0)});
  const int style20 = Def({Choice({b.half_flush, b.reach, b.simples})});
  const int style25 = Def({Choice({b.reach, b.simples})});
  const int style26 = Def({Choice({b.simples, b.half_flush}), N(1), RHalf()});
  const int style31 = Def({Call(b.half_flush), N(1), R(0)});
  const int style45 = Def({Choice({Def({R(1), N(1), D(), P(0), S(0), S(0), K(0)}), b.reach, b.reach, b.simples,
                                   b.simples, b.half_flush, b.open_three})});
  const int style56 = Def({Choice({b.dragon, b.closed_chows, b.reach, b.pure_double, b.three_colour})});
  const int style58 = Def({Choice({b.three_colour, Def(Cat({{N(0), R(1), P(1)}, FourChows(1)}))})});
  const int style62 = Def({Call(style56), N(0), R(1)});
  const int style71 = Def({Choice({b.pure_double, b.seven_pairs, b.seven_pairs, b.seven_pairs}), N(0), R(1)});
  const int style81 = Def({Call(b.simples), N(1), R(0)});

  auto& st = b.style;
  st.fill(-1);
  st[1] = b.reach;
  st[2] = b.dragon;
  st[3] = b.three_colour;
  st[4] = b.reach;
  st[5] = b.style5;
  st[6] = b.seven_pairs;
  st[7] = b.all_pungs;
  st[8] = Def(Cat({{R(0), N(0), P(0)}, FourChows(0)}));
  st[9] = Def(Cat({{R(0), N(1), P(1)}, FourChows(1)}));
  st[10] = Def({R(0), N(1), P(6), S(6), S(6), S(6), K(5)});
  st[11] = Def(Cat({{R(1), N(0), P(1)}, FourChows(1)}));
  st[12] = Def({Choice({Def({R(0), N(1), P(0), K(0), K(0), K(0), S(0)}), b.all_pungs})});
  st[13] = b.half_flush;
  st[14] = Def({R(0), N(1), P(0), Shape(kShapeTerminalChows), K(5)});
  st[15] = Def({Choice({b.simples, b.reach, b.pure_double}), N(0)});
  st[16] = b.pure_straight;
  st[17] = Def({Choice({b.pure_double, b.open_three})});
  st[18] = Def({Choice({b.full_flush, Def(Cat({{R(0), N(1), P(6)}, FourChows(6)})),
                        Def(Cat({{R(0), N(1), P(6)}, FourChows(6)}))})});
  st[19] = Def({R(1), N(0), Shape(kShapeTwoSuits19)});
  st[20] = style20;
  st[21] = Def({R(0), N(1), D(), P(0), K(0), K(0), ChoiceOf({{K(0)}, {S(0)}, {K(5)}})});
  st[22] = b.open_three;
  st[23] = Def({ChoiceOf({Cat({{RHalf(), NThirdIfR0()}, FullFlushBody(2)}),
                          Cat({{N(0), RHalf(), NThirdIfR0()}, HalfFlushBody(2)})})});
  st[24] = style20;
  st[25] = style25;
  st[26] = style26;
  st[27] = b.orphans;
  st[28] = style26;
  st[29] = Def({R(0), N(0), Shape(kShapeSets29)});
  st[30] = Def({R(0), N(0), Shape(kShapeTwoSuits30)});
  st[31] = style31;
  st[32] = style25;
  st[33] = style20;
  st[34] = Def({Choice({b.half_flush, b.full_flush, b.simples}), N(0), R(0)});
  st[35] = Def({Choice({b.half_flush, b.reach, b.simples}), N(0), R(0)});
  st[36] = Def({N(0), R(1), P(0), K(0), K(0), K(0), Coin({S(0)}, {K(0)})});
  st[37] = style26;
  st[38] = Def({Choice({b.half_flush, b.reach, b.simples}), N(0), R(1)});
  st[39] = Def({ChoiceOf({Cat({{P(0)}, FourPungs(0), {N(0), R(0)}}), {Call(b.orphans)},
                          {N(1), R(0), P(0), Shape(kShapeBigDragons), K(0)}})});
  st[40] = Def({Choice({b.pure_double, Def(Cat({{R(0), N(0), P(1)}, FourChows(1)})), b.open_three})});
  st[41] = style20;
  st[42] = Def({Choice({b.all_pungs, b.seven_pairs})});
  st[43] = Def(Cat({{R(0), N(1), P(1)}, FourPungs(1)}));
  st[44] = Def({Choice({b.full_flush, b.reach, b.reach, b.simples, b.simples, b.half_flush})});
  st[45] = style45;
  st[46] = Def({Choice({Def({R(1), N(1), D(), P(0), S(0), S(0), K(0)}), b.reach, b.reach, b.simples, b.simples,
                        b.half_flush, b.pure_double})});
  st[47] = Def({R(0), N(0), Shape(kShapeStraight), P(0), K(5)});
  st[48] = Def({ChoiceOf({Cat({{RHalf(), NThirdIfR0()}, FullFlushBody(3)}),
                          Cat({{N(0), RHalf(), NThirdIfR0()}, HalfFlushBody(3)})})});
  st[49] = Def({N(1), R(0), P(0), S(0), S(6), Coin({S(0)}, {K(0)}), Coin({S(0)}, {K(0)})});
  st[50] = Def(Cat({{N(1), R(0)}, HalfFlushBody(4)}));
  st[51] = Def({N(1), R(0), P(0), S(0), S(0), K(6), K(6)});
  st[52] = style45;
  st[53] = Def({N(1), R(1), ChoiceOf({{Shape(kShapeSevenPair), K(0)}, {P(0), Shape(kShapeSevenPung)}}), S(0), S(0),
                K(0)});
  st[54] = b.set_b;
  st[55] = Def({N(1), R(1), ChoiceOf({{FixP(35), K(0)}, {P(0), FixK(35)}}), S(0), S(0), K(0)});
  st[56] = style56;
  st[57] = st[50];
  st[58] = style58;
  st[59] = Def({Shape(kShapeOrphans), R(0), N(0)});
  st[60] = style56;
  st[61] = Def({N(1), R(1), ChoiceOf({{P(0), FixK(11)}, {FixP(11), K(0)}}), S(0), S(0), K(0)});
  st[62] = style62;
  st[63] = Def({N(1), R(1), Shape(kShapeSetPair63), Shape(kShapeSetPung63), S(0), S(0), K(0)});
  st[64] = style62;
  st[65] = style62;
  st[66] = Def({Call(b.pure_straight), R(1), N(1)});
  st[67] = Def({N(1), R(1), Shape(kShapePair67), Shape(kShapePung67), S(0), S(0), K(0)});
  st[68] = Def({Choice({b.half_flush, b.closed_chows, b.half_flush, b.pure_double, b.three_colour})});
  st[69] = Def({N(1), R(0), P(0), FixK(35), S(0), S(0), S(0)});
  st[70] = style58;
  st[71] = style71;
  st[72] = Def({Choice({p0_s0x4, b.pure_double, b.open_three, b.simples}), N(0), R(1)});
  st[73] = Def({Choice({p0_s0x4, b.pure_double, p0_k0x4, b.simples}), N(0), R(1)});
  st[74] = Def({Choice({p0_s0x4, b.pure_double, d_p0_s0s0k0, b.simples}), N(0), R(0)});
  st[75] = style71;
  st[76] = Def({N(0), R(1), P(0), FixK(35), S(0), S(0), S(0)});
  st[77] = Def({Choice({b.seven_pairs, b.all_pungs, b.all_pungs, b.all_pungs}), N(1), R(0)});
  st[78] = Def({Choice({Def({Call(b.style5), N(0), R(1)}), b.dragon})});
  st[79] = style31;
  st[80] = Def({Choice({p0_s0x4, b.simples}), N(0), R(1)});
  st[81] = style81;
  st[82] = Def({Choice({p0_s0x4, b.simples}), R(0), NHalf()});
  st[83] = Def({Choice({p0_s0x4, b.pure_double, p0_k0x4, b.simples}), R(0), N(1)});
  st[84] = Def({Choice({b.half_flush, p0_k0x4}), N(0), R(1)});
  st[85] = Def({Choice({Def({P(0), K(6), K(5), S(0), S(0)}), p0_s0x4, b.simples}), R(0), N(1)});
  st[86] = b.default_mix;
  st[87] = Def({Choice({p0_s0x4, b.simples, b.reach, d_p0_s0s0k0}), N(0), R(1)});
  st[88] = Def({Choice({d_p0_s0s0k0, b.simples, p0_s0x4}), N(1), R(0)});
  st[89] = Def({Shape(kShapeStyle89)});
  st[90] = Def({Choice({Def({R(1), N(1), D(), P(0), S(0), S(0), K(0)}), b.simples,
                        Def(Cat({{N(0), R(1), P(0)}, FourChows(0)}))})});
  st[91] = b.triple;
  st[92] = Def({ChoiceOf({{N(1), RHalf(), P(6), S(6), Coin({K(8)}, {S(6)}), Coin({K(8)}, {S(6)}), Coin({K(8)}, {S(6)})},
                          {N(1), R(0), P(0), K(6), K(5), S(0), S(0)},
                          {RHalf(), NNotR(), P(5), K(5), K(5), S(0), S(0)}}),
                NHalf(), RHalf()});
  st[93] = Def({N(1), RHalf(), Shape(kShapeWindPair93), Shape(kShapeWindPung93), Coin({K(0)}, {S(0)}),
                Coin({K(0)}, {S(0)}), Coin({K(0)}, {S(0)})});
  st[94] = b.triple;
  st[95] = Def({Choice({b.reach, b.half_flush, b.all_pungs}), NHalf(), RHalf()});
  st[96] = Def({Choice({b.seven_pairs, b.all_pungs}), NHalf(), R(1)});
  st[97] = Def({R(0), NHalf(), Shape(kShapeStyle97)});
  st[98] = Def({Call(b.closed_chows), RHalf(), N(0), NHalfIfR0()});
  st[99] = style81;
  st[100] = Def({ChoiceOf({{P(7), K(6), S(0), S(0), Coin({S(0)}, {K(0)}), NHalf(), RHalf()},
                           {P(0), K(6), K(6), S(0), Coin({S(0)}, {K(0)}), NHalf(), RHalf()},
                           {Call(b.little)}})});
  st[101] = Def({Choice({b.half_flush, b.full_flush}), NHalf(), RHalf()});
  st[102] = Def({Shape(kShapeStyle102)});
  st[103] = b.default_mix;
  st[104] = Def({ChoiceOf({{R(0), N(1), P(6), S(6), S(6), S(6), K(5)}, {R(1), N(1), K(6), P(6), S(6), S(6), K(5)},
                           {P(5), K(5), Shape(kShapeTail104)}, {P(5), K(5), Shape(kShapeTail104)}})});
  st[105] = b.default_mix;
  st[106] = b.default_mix;
}

TBook& Book() {
  static TBook book;
  return book;
}
const TBook& Recipes() {
  static const bool built = [] {
    BuildBook(Book());
    return true;
  }();
  (void)built;
  return Book();
}

class TInterpreter {
 public:
  explicit TInterpreter(TComHandPlan& p) : p_(p) {}
  bool Run(int id);

 private:
  bool Step(const TStep& st);
  bool RunShape(int shape);
  int Category(int c) const { return c < 0 ? suit_ : c; }
  bool Fits(std::initializer_list<int> kinds, int need) const {
    for (int k : kinds)
      if (k < 0 || k >= kKindCount || p_.pool[k] < need) return false;
    return true;
  }
  void Put(std::initializer_list<int> kinds, std::initializer_list<int> flags) {
    PlaceGroup(p_, std::data(kinds), std::data(flags), static_cast<int>(kinds.size()));
  }
  void PutPair(int k) { Put({k, k}, {0, 0}); }
  void PutPung(int k) { Put({k, k, k}, {4, 4, 4}); }
  void PutChow(int s) { Put({s, s + 1, s + 2}, {1, 2, 3}); }
  bool FixedDraw(int kind, bool pung, bool wind93);
  bool KindFromSet(const bool* set, int need, bool pung);

  TComHandPlan& p_;
  int suit_ = 0;
};

bool TInterpreter::Run(int id) {
  const TBook& b = Recipes();
  if (id < 0 || id >= static_cast<int>(b.recipes.size())) return false;
  for (const TStep& st : b.recipes[static_cast<size_t>(id)])
    if (!Step(st) || p_.failed) return false;
  return true;
}

bool TInterpreter::Step(const TStep& st) {
  switch (st.op) {
    case kOpPair: DrawPairFromPool(p_, Category(st.arg)); return true;
    case kOpPung: DrawPungFromPool(p_, Category(st.arg)); return true;
    case kOpChow: DrawChowFromPool(p_, Category(st.arg)); return true;
    case kOpDragonPung:
      for (int i = 0; i < kShapeBound; ++i) {
        const int k = 35 + RandBelow(3);
        if (p_.pool[k] >= 3) {
          PutPung(k);
          return true;
        }
      }
      return false;
    case kOpFixedPair: return FixedDraw(st.arg, false, false);
    case kOpFixedPung: return FixedDraw(st.arg, true, false);
    case kOpSetReach: p_.do_reach = st.arg; return true;
    case kOpSetNaki: p_.do_naki = st.arg; return true;
    case kOpReachHalf: p_.do_reach = EngineRand() % 2; return true;
    case kOpNakiHalf: p_.do_naki = EngineRand() % 2; return true;
    case kOpNakiThird: p_.do_naki = RandBelow(3) == 0 ? 1 : 0; return true;
    case kOpNakiThirdIfNoReach:
      if (p_.do_reach == 0 && RandBelow(3) == 0) p_.do_naki = 1;
      return true;
    case kOpNakiHalfIfNoReach:
      if (p_.do_reach == 0) p_.do_naki = EngineRand() % 2;
      return true;
    case kOpNakiIsNotReach: p_.do_naki = p_.do_reach == 0 ? 1 : 0; return true;
    case kOpPickSuit: suit_ = 2 + RandBelow(3); return true;
    case kOpShape: return RunShape(st.arg);
    case kOpCall: return Run(st.arg);
    case kOpChoice: {
      const int n = static_cast<int>(st.alts.size());
      return n > 0 && Run(st.alts[static_cast<size_t>(RandBelow(n))]);
    }
  }
  return false;
}

// A pair or pung of a fixed kind: tries 1-9 use the kind, later tries any kind below 40.
bool TInterpreter::FixedDraw(int kind, bool pung, bool wind93) {
  const int need = pung ? 3 : 2;
  for (int tries = 1; tries <= kShapeBound; ++tries) {
    int k = kind;
    if (tries >= 10) k = RandBelow(40);
    else if (wind93) k = Coin() ? 32 : 34;
    if (!IsValidKind(k) || (p_.three_players && k == 34) || p_.pool[k] < need) continue;
    if (pung) PutPung(k);
    else PutPair(k);
    return true;
  }
  return false;
}

bool TInterpreter::KindFromSet(const bool* set, int need, bool pung) {
  for (int i = 0; i < kShapeBound; ++i) {
    const int k = RandBelow(40);
    if (!set[k] || p_.pool[k] < need) continue;
    if (pung) PutPung(k);
    else PutPair(k);
    return true;
  }
  return false;
}

bool TInterpreter::RunShape(int shape) {
  const TBook& b = Recipes();
  switch (shape) {
    case kShapeThreeColour:
    case kShapeOpenThreeColour:
      for (int i = 0; i < kShapeBound; ++i) {
        const int v = RandBelow(7);
        if (shape == kShapeThreeColour &&
            !Fits({v + 1, v + 2, v + 3, v + 11, v + 12, v + 13, v + 21, v + 22, v + 23}, 1))
          continue;
        PutChow(v + 1);
        PutChow(v + 11);
        PutChow(v + 21);
        return true;
      }
      return false;
    case kShapeStraight:
      for (int i = 0; i < kShapeBound; ++i) {
        const int t = 10 * RandBelow(3);
        if (!Fits({t + 1, t + 2, t + 3, t + 4, t + 5, t + 6, t + 7, t + 8, t + 9}, 1)) continue;
        PutChow(t + 1);
        PutChow(t + 4);
        PutChow(t + 7);
        return true;
      }
      return false;
    case kShapePureDouble:
      for (int i = 0; i < kShapeBound; ++i) {
        const int u = RandBelow(3);
        const int s = u * 10 + 1 + RandBelow(7);
        if (!Fits({s, s + 1, s + 2}, 2)) continue;
        PutChow(s);
        PutChow(s);
        return true;
      }
      return false;
    case kShapeSevenPairs:
      for (int pair = 0; pair < 7; ++pair) {
        bool placed = false;
        for (int i = 0; i < kShapeBound && !placed; ++i) {
          int k;
          if (RandBelow(4) == 0) {
            const int suit = RandBelow(3);
            k = suit * 10 + RandBelow(9) + 1;
          } else {
            k = 31 + RandBelow(7);
          }
          if (p_.pool[k] < 3) continue;
          PutPair(k);
          placed = true;
        }
        if (!placed) return false;
      }
      return true;
    case kShapeOrphans: {
      const int extra = kOrphanKinds[RandBelow(13)];
      for (int k : kOrphanKinds) Put({k}, {0});
      Put({extra}, {0});
      return true;
    }
    case kShapeTerminalChows:
      for (int i = 0; i < kShapeBound; ++i) {
        const int l = Coin() ? 1 : 7;
        const int shift = l == 1 ? (Coin() ? 0 : 1) : (Coin() ? 0 : -1);
        const int s2 = Coin() ? l + 10 : l + 10 + shift;
        if (!Fits({l, l + 1, l + 2, s2, s2 + 1, s2 + 2, l + 20, l + 21, l + 22}, 1)) continue;
        PutChow(l);
        PutChow(s2);
        PutChow(l + 20);
        return true;
      }
      return false;
    case kShapeTwoSuits19:
    case kShapeTwoSuits30: {
      int a = 2 + RandBelow(3), c = 2 + RandBelow(3);
      for (int i = 0; i < kShapeBound && a == c; ++i) {
        a = 2 + RandBelow(3);
        c = 2 + RandBelow(3);
      }
      if (a == c) return false;
      if (shape == kShapeTwoSuits19) {
        DrawPairFromPool(p_, c);
        for (int j = 0; j < 3; ++j) DrawChowFromPool(p_, a);
        DrawPungFromPool(p_, c);
      } else {
        DrawPairFromPool(p_, a);
        DrawPungFromPool(p_, 5);
        DrawPungFromPool(p_, 5);
        DrawChowFromPool(p_, c);
        DrawChowFromPool(p_, c);
      }
      return true;
    }
    case kShapeLittleDragonsSuit:
    case kShapeLittleDragons: {
      const int v = EngineRand();
      const int w = RandBelow(3);
      for (int k = 35; k <= 37; ++k) {
        if (k == 35 + w) {
          if (p_.pool[k] >= 2) PutPair(k);
          else DrawPairFromPool(p_, 0);
        } else if (p_.pool[k] >= 3) {
          PutPung(k);
        } else {
          DrawPungFromPool(p_, 0);
        }
      }
      const int t = shape == kShapeLittleDragonsSuit ? 2 + v % 3 : 0;
      DrawPungFromPool(p_, t);
      DrawChowFromPool(p_, t);
      return true;
    }
    case kShapeSets29: {
      static const auto x = [] {
        std::array<bool, kKindCount> s{};
        for (int k : {11, 12, 13, 14, 16, 17, 18, 21, 22, 23, 24, 26, 28, 31, 32, 33, 34, 35, 36}) s[k] = true;
        return s;
      }();
      static const auto y = [] {
        std::array<bool, 28> s{};
        for (int k : {11, 12, 13, 14, 16, 21, 22, 23, 24, 25, 26}) s[k] = true;
        return s;
      }();
      if (!KindFromSet(x.data(), 2, false) || !KindFromSet(x.data(), 3, true) || !KindFromSet(x.data(), 3, true))
        return false;
      for (int j = 0; j < 2; ++j) {
        bool placed = false;
        for (int i = 0; i < kShapeBound && !placed; ++i) {
          const int s = RandBelow(27);
          if (!y[s] || !Fits({s, s + 1, s + 2}, 1)) continue;
          PutChow(s);
          placed = true;
        }
        if (!placed) return false;
      }
      return true;
    }
    case kShapeSevenPair:
    case kShapeSevenPung:
      for (int i = 0; i < kShapeBound; ++i) {
        const int k = RandBelow(3) * 10 + 7;
        if (p_.pool[k] < 3) continue;
        if (shape == kShapeSevenPung) PutPung(k);
        else PutPair(k);
        return true;
      }
      return false;
    case kShapeSetPair63:
    case kShapeSetPung63: {
      static const auto set = [] {
        std::array<bool, kKindCount> s{};
        for (int k : {1, 8, 11, 18, 21, 28, 35}) s[k] = true;
        return s;
      }();
      return shape == kShapeSetPung63 ? KindFromSet(set.data(), 3, true) : KindFromSet(set.data(), 2, false);
    }
    case kShapePair67: {
      const int k = Coin() ? 37 : 15;
      if (p_.pool[k] >= 2) PutPair(k);
      else DrawPairFromPool(p_, 0);
      return true;
    }
    case kShapePung67: {
      const int k = Coin() ? 37 : 15;
      if (p_.pool[k] >= 3) PutPung(k);
      else DrawPungFromPool(p_, 0);
      return true;
    }
    case kShapeWindPair93: return FixedDraw(32, false, true);
    case kShapeWindPung93: return FixedDraw(32, true, true);
    case kShapeBigDragons:
      for (int k = 35; k <= 37; ++k) {
        if (p_.pool[k] >= 3) PutPung(k);
        else DrawPungFromPool(p_, 0);
      }
      return true;
    case kShapeStyle97:
      if (Fits({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1)) {
        PutChow(1);
        PutChow(4);
        PutChow(7);
        if (Coin()) DrawChowFromPool(p_, 0);
        else DrawPungFromPool(p_, 0);
        DrawPairFromPool(p_, 0);
        return true;
      }
      if (!Run(b.fallback97)) return false;
      p_.do_naki = EngineRand() % 2;
      p_.do_reach = EngineRand() % 2;
      return true;
    case kShapeStyle102:
      for (int i = 0; i < kShapeBound; ++i) {
        if (i > 0) {
          const bool three = p_.three_players;
          const int pos = p_.position;
          ResetPlan(p_, three ? 3 : 4);
          p_.position = pos;
        }
        if (!Run(b.triple)) return false;
        bool white = false;
        for (int k : p_.kinds) white = white || k == 35;
        if (!white) return true;
      }
      return false;
    case kShapeTail104:
      for (int i = 0; i < 100; ++i) {
        const int t = 10 * RandBelow(3);
        if (Coin()) {
          if (!Fits({t + 1, t + 2, t + 3}, 2) || !Fits({t + 7, t + 8, t + 9}, 1)) continue;
          PutChow(t + 1);
          PutChow(t + 1);
          PutChow(t + 7);
        } else {
          if (!Fits({t + 1, t + 2, t + 3}, 1) || !Fits({t + 7, t + 8, t + 9}, 2)) continue;
          PutChow(t + 1);
          PutChow(t + 7);
          PutChow(t + 7);
        }
        return true;
      }
      return true;  // the hand keeps its 5 tiles
    case kShapeStyle89:
      if (p_.position == 0) {
        if (Coin()) {
          if (!Run(b.little_suit)) return false;
          p_.do_reach = 0;
          p_.do_naki = 1;
        } else {
          if (!Run(b.full_flush)) return false;
          p_.do_naki = 0;
          p_.do_reach = 0;
        }
        return true;
      }
      if (Coin()) {
        DrawPairFromPool(p_, 0);
        for (int j = 0; j < 4; ++j) DrawChowFromPool(p_, 0);
      } else if (!Run(b.simples)) {
        return false;
      }
      p_.do_reach = 0;
      p_.do_naki = EngineRand() % 2;
      return true;
  }
  return false;
}

}  // namespace

bool RunStyleBuilder(TComHandPlan& p, int style) {
  const TBook& b = Recipes();
  if (style < 1 || style > 106 || b.style[static_cast<size_t>(style)] < 0) return false;
  return TInterpreter(p).Run(b.style[static_cast<size_t>(style)]);
}

void RunGenericSetA(TComHandPlan& p) {
  if (!TInterpreter(p).Run(Recipes().set_a)) p.failed = true;
}
void RunGenericSetB(TComHandPlan& p) {
  if (!TInterpreter(p).Run(Recipes().set_b)) p.failed = true;
}
void RunReachHand(TComHandPlan& p) {
  if (!TInterpreter(p).Run(Recipes().reach)) p.failed = true;
}

int StyleOwnFlag(int style) {
  static const auto flags = [] {
    std::array<u8, 107> f{};
    for (int s : {35, 39, 48, 49, 50, 51, 53, 55, 56, 57, 58, 59, 61, 62, 63, 66, 67, 69, 70, 71, 72, 73, 74, 75,
                  76, 77, 78, 79, 80, 82, 85, 86, 87, 88, 89, 91, 92, 93, 97, 98, 99, 100, 101, 102, 103, 104, 105,
                  106})
      f[static_cast<size_t>(s)] = 1;
    return f;
  }();
  return (style >= 0 && style <= 106) ? flags[static_cast<size_t>(style)] : 0;
}

}  // namespace quenor
