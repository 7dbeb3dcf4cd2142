// The book of recipes: the shared hands by name and the recipe of every style, written in the
// notation of pairs (P), pungs (K), chows (S), fixed shapes, flag steps and choices.
#include "mahjong/style_recipes.h"

#include <initializer_list>
#include <utility>

namespace quenor {
namespace {

// Recipe notation.
TRecipeStep P(int c) { return {kRecipePair, c, {}}; }
// The number is a category, not a kind; FixK takes the kind itself.
TRecipeStep K(int c) { return {kRecipePung, c, {}}; }
TRecipeStep S(int c) { return {kRecipeChow, c, {}}; }
TRecipeStep D() { return {kRecipeDragonPung, 0, {}}; }
TRecipeStep FixP(int k) { return {kRecipeFixedPair, k, {}}; }
TRecipeStep FixK(int k) { return {kRecipeFixedPung, k, {}}; }
TRecipeStep R(int v) { return {kRecipeSetReach, v, {}}; }
TRecipeStep N(int v) { return {kRecipeSetNaki, v, {}}; }
TRecipeStep RHalf() { return {kRecipeReachHalf, 0, {}}; }
TRecipeStep NHalf() { return {kRecipeNakiHalf, 0, {}}; }
TRecipeStep NThird() { return {kRecipeNakiThird, 0, {}}; }
// Depends on the reach value, so recipes place it after the step that sets or draws reach.
TRecipeStep NThirdIfR0() { return {kRecipeNakiThirdIfNoReach, 0, {}}; }
TRecipeStep NHalfIfR0() { return {kRecipeNakiHalfIfNoReach, 0, {}}; }
TRecipeStep NNotR() { return {kRecipeNakiIsNotReach, 0, {}}; }
TRecipeStep PickSuit() { return {kRecipePickSuit, 0, {}}; }
TRecipeStep Shape(TRecipeShape s) { return {kRecipeShape, s, {}}; }
TRecipeStep Call(int id) { return {kRecipeCall, id, {}}; }

// Declared early because Def files recipes in the book, whose definition stands at the end.
TRecipeBook& Book();

// Files a recipe and returns its index. Recipes refer to each other by index, which stays valid
// while the vector grows. Arguments are evaluated first, so nested recipes get lower numbers than
// the one that uses them, and no recipe can reach itself.
int Def(TRecipeSteps steps) {
  Book().recipes.push_back(std::move(steps));
  return static_cast<int>(Book().recipes.size()) - 1;
}
// Takes recipes that are already filed. Listing an id twice doubles its weight, which is how
// uneven odds are written throughout the book.
TRecipeStep Choice(std::initializer_list<int> alts) { return {kRecipeChoice, 0, alts}; }
TRecipeStep ChoiceOf(std::initializer_list<TRecipeSteps> alts) {
  TRecipeStep st{kRecipeChoice, 0, {}};
  // Each alternative is filed as a recipe of its own, even when two are identical.
  for (const TRecipeSteps& a : alts) st.alts.push_back(Def(a));
  return st;
}
// A ½ | B ½ and A ⅔ | B ⅓.
TRecipeStep Coin(TRecipeSteps a, TRecipeSteps b) { return ChoiceOf({std::move(a), std::move(b)}); }
TRecipeStep TwoThirds(TRecipeSteps a, TRecipeSteps b) {
  const int ia = Def(std::move(a)), ib = Def(std::move(b));
  // Three entries, two of them the same id, give the 2 to 1 odds without filing the first recipe
  // twice.
  return Choice({ib, ia, ia});
}
// Joins step lists into one recipe, so a shared body can follow different settings without a
// separate Call step.
TRecipeSteps Cat(std::initializer_list<TRecipeSteps> parts) {
  TRecipeSteps out;
  for (const TRecipeSteps& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Four separate steps, so the chows need not be alike.
TRecipeSteps FourChows(int c) { return {S(c), S(c), S(c), S(c)}; }
TRecipeSteps FourPungs(int c) { return {K(c), K(c), K(c), K(c)}; }
// Flush bodies on a fixed or picked suit (-1).
TRecipeSteps FullFlushBody(int t) { return {P(t), K(t), S(t), TwoThirds({S(t)}, {K(t)}), TwoThirds({S(t)}, {K(t)})}; }
TRecipeSteps HalfFlushBody(int t) {
  // A pair and four groups, 14 tiles. The first group is K(5) in two cases of three. Every call
  // files seven recipes, three for this choice and two for each TwoThirds, so building the body
  // again grows the book.
  return {P(5), ChoiceOf({{K(5)}, {K(t)}, {K(5)}}), S(t), TwoThirds({S(t)}, {K(t)}), TwoThirds({S(t)}, {K(t)})};
}

void BuildBook(TRecipeBook& b) {
  // Shared hands must be assigned before a later recipe names them, because Choice and Call copy
  // the id at that moment.
  b.reach = Def({N(0), R(1), P(0), S(0), S(6), Coin({S(0)}, {K(0)}), Coin({S(0)}, {K(0)})});
  b.simples = Def({R(0), NThird(), P(1), S(1), S(1), Coin({S(1)}, {K(1)}), Coin({S(1)}, {K(1)})});
  // PickSuit has to come before the body, whose -1 refers to the suit it picks. Flush recipes on a
  // fixed suit pass the number and leave PickSuit out.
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
  // The half flush is one alternative of three; the reach hand fills the other two.
  b.style5 = Def({N(1), R(0), N(0),
                  ChoiceOf({Cat({{RHalf(), NThirdIfR0()}, HalfFlushBody(3)}), {R(1), Call(b.reach)},
                            {R(1), Call(b.reach)}})});
  b.little_suit = Def({N(1), R(0), Shape(kShapeLittleDragonsSuit)});
  b.little = Def({N(1), R(0), Shape(kShapeLittleDragons)});
  // The settings stand after the choice, so they apply to whichever of the three hands is taken
  // and come later than the hand's own.
  b.triple = Def({Choice({b.dragon, b.half_flush, b.all_pungs}), R(0), N(1)});
  // closed_chows is two of the six entries, a third of the hands; each of the others has a sixth.
  b.default_mix = Def({Choice({b.closed_chows, b.simples, b.closed_chows, b.three_colour, b.reach, b.pure_double}),
                       NThird(), RHalf()});
  // No settings follow the choice, so the chosen hand keeps its own. set_b differs only in having
  // closed_chows where this has three_colour.
  b.set_a = Def({Choice({b.dragon, b.three_colour, b.reach, b.pure_double})});
  b.set_b = Def({Choice({b.dragon, b.closed_chows, b.reach, b.pure_double})});
  b.fallback97 = Def({Choice({b.reach, b.half_flush, b.all_pungs})});

  // This body, the next one and d_p0_s0s0k0 carry no reach or naki step, so each recipe that
  // offers them sets both after its choice.
  const int p0_s0x4 = Def(Cat({{P(0)}, FourChows(0)}));
  const int p0_k0x4 = Def(Cat({{P(0)}, FourPungs(0)}));
  const int d_p0_s0s0k0 = Def({D(), P(0), S(0), S(0), K(0)});
  const int style20 = Def({Choice({b.half_flush, b.reach, b.simples})});
  const int style25 = Def({Choice({b.reach, b.simples})});
  const int style26 = Def({Choice({b.simples, b.half_flush}), N(1), RHalf()});
  // half_flush starts with N(0) and a drawn reach; the steps after the call replace both with an
  // open hand that does not reach.
  const int style31 = Def({Call(b.half_flush), N(1), R(0)});
  // Seven entries: the reach hand and simples have two each, the rest one. Style 46 has the same
  // list with pure_double in place of open_three.
  const int style45 = Def({Choice({Def({R(1), N(1), D(), P(0), S(0), S(0), K(0)}), b.reach, b.reach, b.simples,
                                   b.simples, b.half_flush, b.open_three})});
  const int style56 = Def({Choice({b.dragon, b.closed_chows, b.reach, b.pure_double, b.three_colour})});
  const int style58 = Def({Choice({b.three_colour, Def(Cat({{N(0), R(1), P(1)}, FourChows(1)}))})});
  // Forces a closed reach hand even when the choice lands on dragon or three_colour, which set
  // N(1) and R(0) themselves.
  const int style62 = Def({Call(style56), N(0), R(1)});
  // Seven pairs take three of the four entries.
  const int style71 = Def({Choice({b.pure_double, b.seven_pairs, b.seven_pairs, b.seven_pairs}), N(0), R(1)});
  const int style81 = Def({Call(b.simples), N(1), R(0)});

  auto& st = b.style;
  // Marks a style without a recipe. Styles 1 to 106 are all assigned below, so slot 0 keeps the
  // -1.
  st.fill(-1);
  // Styles that share an id share the recipe: changing b.reach changes styles 1 and 4 and every
  // mix that lists it.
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
  // The chow hand is two entries of three. It is written out twice, so a change to it has to be
  // made in both places.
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
  // Style 38 offers the same three hands but ends with R(1) instead of R(0).
  st[35] = Def({Choice({b.half_flush, b.reach, b.simples}), N(0), R(0)});
  st[36] = Def({N(0), R(1), P(0), K(0), K(0), K(0), Coin({S(0)}, {K(0)})});
  st[37] = style26;
  st[38] = Def({Choice({b.half_flush, b.reach, b.simples}), N(0), R(1)});
  // Each alternative brings its own settings, since the three hands need different ones; the
  // orphans take theirs from the called recipe.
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
  // The choice decides whether the special shape is the pair or a pung, and the other half makes
  // up the difference. Either way it gives a pair and one group, and the three steps after it
  // complete the hand.
  st[52] = style45;
  st[53] = Def({N(1), R(1), ChoiceOf({{Shape(kShapeSevenPair), K(0)}, {P(0), Shape(kShapeSevenPung)}}), S(0), S(0),
                K(0)});
  st[54] = b.set_b;
  // Kind 35 is the pair in one alternative and a pung in the other: 2 + 3 tiles both times, plus
  // nine from the last three groups.
  st[55] = Def({N(1), R(1), ChoiceOf({{FixP(35), K(0)}, {P(0), FixK(35)}}), S(0), S(0), K(0)});
  st[56] = style56;
  // Copies the id, so it must come after style 50 is set; both styles then use one recipe.
  st[57] = st[50];
  st[58] = style58;
  // PlanComHands also gives this style a fixed progress of 12 instead of a drawn one.
  st[59] = Def({Shape(kShapeOrphans), R(0), N(0)});
  st[60] = style56;
  st[61] = Def({N(1), R(1), ChoiceOf({{P(0), FixK(11)}, {FixP(11), K(0)}}), S(0), S(0), K(0)});
  st[62] = style62;
  st[63] = Def({N(1), R(1), Shape(kShapeSetPair63), Shape(kShapeSetPung63), S(0), S(0), K(0)});
  st[64] = style62;
  st[65] = style62;
  // The straight sets R(0) itself, so the R(1) after the call is what lets this style reach.
  st[66] = Def({Call(b.pure_straight), R(1), N(1)});
  st[67] = Def({N(1), R(1), Shape(kShapePair67), Shape(kShapePung67), S(0), S(0), K(0)});
  st[68] = Def({Choice({b.half_flush, b.closed_chows, b.half_flush, b.pure_double, b.three_colour})});
  // Style 76 has the same tiles with the settings reversed, N(0) and R(1).
  st[69] = Def({N(1), R(0), P(0), FixK(35), S(0), S(0), S(0)});
  st[70] = style58;
  st[71] = style71;
  st[72] = Def({Choice({p0_s0x4, b.pure_double, b.open_three, b.simples}), N(0), R(1)});
  st[73] = Def({Choice({p0_s0x4, b.pure_double, p0_k0x4, b.simples}), N(0), R(1)});
  st[74] = Def({Choice({p0_s0x4, b.pure_double, d_p0_s0s0k0, b.simples}), N(0), R(0)});
  st[75] = style71;
  st[76] = Def({N(0), R(1), P(0), FixK(35), S(0), S(0), S(0)});
  st[77] = Def({Choice({b.seven_pairs, b.all_pungs, b.all_pungs, b.all_pungs}), N(1), R(0)});
  // The settings are wrapped in a recipe with style5, so they touch that alternative only and
  // dragon keeps its open hand.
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
  // N(0) gives the value for a reaching hand; the last step may change it only when no reach was
  // drawn, so both must follow RHalf.
  st[98] = Def({Call(b.closed_chows), RHalf(), N(0), NHalfIfR0()});
  st[99] = style81;
  // The settings sit inside the first two alternatives because b.little has its own, which steps
  // after the choice would replace.
  st[100] = Def({ChoiceOf({{P(7), K(6), S(0), S(0), Coin({S(0)}, {K(0)}), NHalf(), RHalf()},
                           {P(0), K(6), K(6), S(0), Coin({S(0)}, {K(0)}), NHalf(), RHalf()},
                           {Call(b.little)}})});
  st[101] = Def({Choice({b.half_flush, b.full_flush}), NHalf(), RHalf()});
  st[102] = Def({Shape(kShapeStyle102)});
  st[103] = b.default_mix;
  // The last two alternatives are identical, so the tail shape makes up half the hands and the
  // first two a quarter each.
  st[104] = Def({ChoiceOf({{R(0), N(1), P(6), S(6), S(6), S(6), K(5)}, {R(1), N(1), K(6), P(6), S(6), S(6), K(5)},
                           {P(5), K(5), Shape(kShapeTail104)}, {P(5), K(5), Shape(kShapeTail104)}})});
  st[105] = b.default_mix;
  st[106] = b.default_mix;
}

TRecipeBook& Book() {
  // Plain storage that is filled from outside. Building the recipes in this initialiser would call
  // Def, which calls Book again before the static is ready.
  static TRecipeBook book;
  return book;
}

}  // namespace

const TRecipeBook& StyleRecipes() {
  // The static runs the build once, on the first call. Def only appends, so a second run would
  // file every recipe again.
  static const bool built = [] {
    BuildBook(Book());
    return true;
  }();
  (void)built;
  return Book();
}

}  // namespace quenor
