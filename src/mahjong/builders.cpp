// The target-hand builders: one interpreter runs each style's recipe, with the fixed shapes
// (three-colour chows, straights, seven pairs, thirteen orphans...) the recipes use.
#include <array>
#include <initializer_list>

#include "mahjong/planner.h"
#include "mahjong/style_recipes.h"
#include "platform/crt.h"

namespace quenor {
namespace {

// Bound of the redraws of a fixed shape's parameters. On a fresh 2- or 4-player pool every shape
// fits within a few draws; only the 3-player pool can make a shape impossible.
constexpr int kShapeBound = 1000;

bool Coin() { return EngineRand() % 2 == 0; }

// Runs recipes on a plan owned by the caller. A step places groups through Put or the pool draws,
// sets do_reach or do_naki, or runs another recipe on the same object. A false result ends the
// whole run, and groups placed before it stay in the plan, so the caller must not use a failed
// plan as a finished hand.
class TInterpreter {
 public:
  explicit TInterpreter(TComHandPlan& p) : p_(p) {}
  bool Run(int id);

 private:
  bool Step(const TRecipeStep& st);
  bool RunShape(int shape);
  // A negative argument stands for the suit chosen by the last kRecipePickSuit step, or 0 when
  // none has run yet.
  int Category(int c) const { return c < 0 ? suit_ : c; }
  // Changes nothing in the pool. Each kind is tested on its own, so a kind listed twice is not
  // added up: a shape that uses a kind twice has to pass need = 2.
  bool Fits(std::initializer_list<int> kinds, int need) const {
    for (int k : kinds)
      if (k < 0 || k >= kKindCount || p_.pool[k] < need) return false;
    return true;
  }
  // Kinds and flags are matched by position and the length is taken from `kinds`, so both lists
  // must be equally long.
  void Put(std::initializer_list<int> kinds, std::initializer_list<int> flags) {
    PlaceGroup(p_, std::data(kinds), std::data(flags), static_cast<int>(kinds.size()));
  }
  void PutPair(int k) { Put({k, k}, {0, 0}); }
  void PutPung(int k) { Put({k, k, k}, {4, 4, 4}); }
  // `s` is the lowest kind and must leave room in its suit: 17 gives 17, 18, 19. The flags 1, 2, 3
  // are the positions in the run.
  void PutChow(int s) { Put({s, s + 1, s + 2}, {1, 2, 3}); }
  bool FixedDraw(int kind, bool pung, bool wind93);
  bool KindFromSet(const bool* set, int need, bool pung);

  TComHandPlan& p_;
  // Shared by nested recipes, since Run recurses on this object: a suit picked in a called recipe
  // also holds for the caller's later steps.
  int suit_ = 0;
};

// An id outside the book, including a negative one, fails here. Recipes reach each other through
// Step and RunShape, so the book must not contain a cycle that leads back without end.
bool TInterpreter::Run(int id) {
  const TRecipeBook& b = StyleRecipes();
  if (id < 0 || id >= static_cast<int>(b.recipes.size())) return false;
  // The draws from the pool return nothing to Step, which reports true for them; `failed` is
  // therefore looked at after every step as well.
  for (const TRecipeStep& st : b.recipes[static_cast<size_t>(id)])
    if (!Step(st) || p_.failed) return false;
  return true;
}

bool TInterpreter::Step(const TRecipeStep& st) {
  switch (st.op) {
    case kRecipePair: DrawPairFromPool(p_, Category(st.arg)); return true;
    case kRecipePung: DrawPungFromPool(p_, Category(st.arg)); return true;
    case kRecipeChow: DrawChowFromPool(p_, Category(st.arg)); return true;
    case kRecipeDragonPung:
      // Redraws among 35 to 37 until one has three copies left; when none has, the bound ends the
      // loop and the step fails.
      for (int i = 0; i < kShapeBound; ++i) {
        const int k = 35 + PlanRandBelow(3);
        if (p_.pool[k] >= 3) {
          PutPung(k);
          return true;
        }
      }
      return false;
    case kRecipeFixedPair: return FixedDraw(st.arg, false, false);
    case kRecipeFixedPung: return FixedDraw(st.arg, true, false);
    case kRecipeSetReach: p_.do_reach = st.arg; return true;
    case kRecipeSetNaki: p_.do_naki = st.arg; return true;
    case kRecipeReachHalf: p_.do_reach = EngineRand() % 2; return true;
    case kRecipeNakiHalf: p_.do_naki = EngineRand() % 2; return true;
    case kRecipeNakiThird: p_.do_naki = PlanRandBelow(3) == 0 ? 1 : 0; return true;
    case kRecipeNakiThirdIfNoReach:
      // With do_reach set, do_naki keeps its earlier value and no random number is drawn; a lost
      // draw leaves it unchanged too.
      if (p_.do_reach == 0 && PlanRandBelow(3) == 0) p_.do_naki = 1;
      return true;
    case kRecipeNakiHalfIfNoReach:
      // Unlike the one-in-three step, this overwrites do_naki with 0 or 1 whenever do_reach is 0.
      if (p_.do_reach == 0) p_.do_naki = EngineRand() % 2;
      return true;
    case kRecipeNakiIsNotReach: p_.do_naki = p_.do_reach == 0 ? 1 : 0; return true;
    // Gives 2 to 4, the category numbers the pool draws expect, not the tens digit of a kind.
    case kRecipePickSuit: suit_ = 2 + PlanRandBelow(3); return true;
    case kRecipeShape: return RunShape(st.arg);
    case kRecipeCall: return Run(st.arg);
    case kRecipeChoice: {
      const int n = static_cast<int>(st.alts.size());
      // An empty list fails before the random draw. An alternative that fails is not replaced by
      // another one.
      return n > 0 && Run(st.alts[static_cast<size_t>(PlanRandBelow(n))]);
    }
  }
  return false;
}

// A pair or pung of a fixed kind: tries 1-9 use the kind, later tries any kind below 40.
bool TInterpreter::FixedDraw(int kind, bool pung, bool wind93) {
  const int need = pung ? 3 : 2;
  for (int tries = 1; tries <= kShapeBound; ++tries) {
    int k = kind;
    // From the tenth try the wanted kind is given up, so a kind that has run out does not fail the
    // recipe. With `wind93` the first nine tries flip between 32 and 34 and ignore `kind`.
    if (tries >= 10) k = PlanRandBelow(40);
    else if (wind93) k = Coin() ? 32 : 34;
    // Numbers below 40 include some that are not kinds, and kind 34 is barred with three players;
    // both just cost a try.
    if (!IsValidKind(k) || (p_.three_players && k == 34) || p_.pool[k] < need) continue;
    if (pung) PutPung(k);
    else PutPair(k);
    return true;
  }
  return false;
}

// Draws from 0 to 39 until it hits a member with `need` copies left, so the members still
// available are equally likely. `set` must have at least 40 entries, and a pung needs `need` to be
// 3.
bool TInterpreter::KindFromSet(const bool* set, int need, bool pung) {
  for (int i = 0; i < kShapeBound; ++i) {
    const int k = PlanRandBelow(40);
    if (!set[k] || p_.pool[k] < need) continue;
    if (pung) PutPung(k);
    else PutPair(k);
    return true;
  }
  return false;
}

bool TInterpreter::RunShape(int shape) {
  const TRecipeBook& b = StyleRecipes();
  switch (shape) {
    case kShapeThreeColour:
    case kShapeOpenThreeColour:
      for (int i = 0; i < kShapeBound; ++i) {
        // 0 to 6, so the runs start at 1 to 7 in each suit: v = 4 gives 5-6-7, 15-16-17 and
        // 25-26-27. The open shape takes the first v without asking the pool.
        const int v = PlanRandBelow(7);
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
        const int t = 10 * PlanRandBelow(3);
        if (!Fits({t + 1, t + 2, t + 3, t + 4, t + 5, t + 6, t + 7, t + 8, t + 9}, 1)) continue;
        PutChow(t + 1);
        PutChow(t + 4);
        PutChow(t + 7);
        return true;
      }
      return false;
    case kShapePureDouble:
      for (int i = 0; i < kShapeBound; ++i) {
        const int u = PlanRandBelow(3);
        const int s = u * 10 + 1 + PlanRandBelow(7);
        // The same run is placed twice, hence two copies of each of its kinds.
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
          // One pair in four comes from a suit, the others from kinds 31 to 37.
          if (PlanRandBelow(4) == 0) {
            const int suit = PlanRandBelow(3);
            k = suit * 10 + PlanRandBelow(9) + 1;
          } else {
            k = 31 + PlanRandBelow(7);
          }
          // Three copies must be left though the pair uses two; a kind down to two is passed over
          // and another is drawn.
          if (p_.pool[k] < 3) continue;
          PutPair(k);
          placed = true;
        }
        if (!placed) return false;
      }
      return true;
    case kShapeOrphans: {
      const int extra = kOrphanKinds[PlanRandBelow(13)];
      // Each tile is placed as a group of one: the 13 kinds once, then one of them again, for 14
      // tiles.
      for (int k : kOrphanKinds) Put({k}, {0});
      Put({extra}, {0});
      return true;
    }
    case kShapeTerminalChows:
      for (int i = 0; i < kShapeBound; ++i) {
        const int l = Coin() ? 1 : 7;
        // The middle run may slide one step inward: for l = 1 it starts at 11 or 12, for l = 7 at
        // 17 or 16. The second coin below makes a shifted run happen one time in four.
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
      // Two different suit categories are needed, so equal draws are repeated. Both branches below
      // add up to 14 tiles: 2 + 9 + 3 and 2 + 6 + 6.
      int a = 2 + PlanRandBelow(3), c = 2 + PlanRandBelow(3);
      for (int i = 0; i < kShapeBound && a == c; ++i) {
        a = 2 + PlanRandBelow(3);
        c = 2 + PlanRandBelow(3);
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
      // Chooses which of 35 to 37 is the pair: w = 1 makes 36 the pair and 35 and 37 the pungs. A
      // kind without enough copies is replaced by a draw from category 0.
      const int w = PlanRandBelow(3);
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
      // The kinds a run may start on. The draw below stays under 27, inside these 28 entries, and
      // the highest start, 26, ends at 28.
      static const auto y = [] {
        std::array<bool, 28> s{};
        for (int k : {11, 12, 13, 14, 16, 21, 22, 23, 24, 25, 26}) s[k] = true;
        return s;
      }();
      // The pair is drawn before the two pungs, and || stops at the first that fails.
      if (!KindFromSet(x.data(), 2, false) || !KindFromSet(x.data(), 3, true) || !KindFromSet(x.data(), 3, true))
        return false;
      for (int j = 0; j < 2; ++j) {
        bool placed = false;
        for (int i = 0; i < kShapeBound && !placed; ++i) {
          const int s = PlanRandBelow(27);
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
        const int k = PlanRandBelow(3) * 10 + 7;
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
      // With the straight available, do_reach and do_naki stay as they are; the fallback recipe
      // below rolls both anew afterwards.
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
        // The first round builds on the plan as it stands. Later rounds start from a reset plan,
        // with the position saved and put back, because a hand containing kind 35 was rejected.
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
      // Two runs of 1-2-3 and one of 7-8-9 in one suit, or the reverse. The doubled run needs two
      // copies of each kind.
      for (int i = 0; i < 100; ++i) {
        const int t = 10 * PlanRandBelow(3);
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
        // A pair and four runs make 2 + 12 = 14 tiles.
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

// A style outside 1 to 106 or with a negative recipe id returns false without touching the plan; a
// false from a recipe that broke off may leave groups in it.
bool RunStyleBuilder(TComHandPlan& p, int style) {
  const TRecipeBook& b = StyleRecipes();
  if (style < 1 || style > 106 || b.style[static_cast<size_t>(style)] < 0) return false;
  return TInterpreter(p).Run(b.style[static_cast<size_t>(style)]);
}

// Has no result of its own, so a recipe that breaks off is recorded in p.failed, as in the two
// functions below.
void RunGenericSetA(TComHandPlan& p) {
  if (!TInterpreter(p).Run(StyleRecipes().set_a)) p.failed = true;
}
void RunGenericSetB(TComHandPlan& p) {
  if (!TInterpreter(p).Run(StyleRecipes().set_b)) p.failed = true;
}
void RunReachHand(TComHandPlan& p) {
  if (!TInterpreter(p).Run(StyleRecipes().reach)) p.failed = true;
}

// A style outside 0 to 106 gives 0 like an unlisted one; the table is built once, on the first
// call.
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
