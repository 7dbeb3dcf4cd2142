// The deal generator: plan reset, the pair/pung/chow draws from the kind pool, the priority
// computer and the write-back of each computer's target.
#include "mahjong/planner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "mahjong/bridge.h"
#include "mahjong/wall.h"
#include "platform/crt.h"

namespace quenor {
namespace {

// Upper bound of the draws a primitive makes before it gives up; far above what a fresh pool needs.
constexpr int kDrawBound = 5000;

// Categories 2 to 4 select suits 0 to 2: category 3 accepts kind 15 because 15 / 10 is 1. An
// unknown category matches nothing, so the draw runs on until it falls back to category 0.
bool PairCategory(int k, int cat) {
  switch (cat) {
    case 0: return true;
    case 1: return IsSimpleKind(k);
    case 2: case 3: case 4: return IsSuitKind(k) && k / 10 == cat - 2;
    case 5: return IsHonourKind(k);
    case 6: return IsOrphanKind(k);
    case 7: return IsDragonKind(k);
    default: return false;
  }
}

// The numbers differ from the pair categories above 5: dragons are 6 here but 7 for pairs, and
// orphans are 8 here but 6 for pairs.
bool PungCategory(int k, int cat) {
  switch (cat) {
    case 0: return true;
    case 1: return IsSimpleKind(k);
    case 2: case 3: case 4: return IsSuitKind(k) && k / 10 == cat - 2;
    case 5: return IsHonourKind(k);
    case 6: return IsDragonKind(k);
    case 8: return IsOrphanKind(k);
    default: return false;
  }
}

// A run starts at 1 to 7 within its suit; the highest start, 27, covers 27 to 29.
bool ChowStart(int s) { return s >= 0 && s < 28 && s % 10 >= 1 && s % 10 <= 7; }
// Category 1 allows starts 2 to 6, so the run stays within 2 to 8. Category 6 takes only 1-2-3 and
// 7-8-9. Category 5 matches no chow.
bool ChowCategory(int s, int cat) {
  switch (cat) {
    case 0: return true;
    case 1: return s % 10 >= 2 && s % 10 <= 6;
    case 2: case 3: case 4: return s / 10 == cat - 2;
    case 6: return s % 10 == 1 || s % 10 == 7;
    default: return false;
  }
}

}  // namespace

// Returns 0 without using up a random number when n is not positive.
int PlanRandBelow(int n) { return n > 0 ? EngineRand() % n : 0; }

void LogMahjongNote(const char* text) {
  if (TMahjongHost* h = GetMahjongHost()) h->Log(text);
}

void ResetPlan(TComHandPlan& p, int players) {
  // A two-player game plans from the four-player wall. Each plan gets a fresh pool, so the targets
  // of two computers may want the same tiles.
  for (int k = 0; k < kKindCount; ++k) p.pool[k] = WallBaseCount(players == 3 ? 3 : 4, k);
  for (int i = 0; i < kHandSlots; ++i) {
    p.kinds[i] = kListEnd;
    p.meld_flags[i] = 0;
  }
  p.do_naki = p.do_reach = 0;
  p.three_players = players == 3;
  p.failed = false;
}

int PlanFreeSlot(const TComHandPlan& p) {
  for (int i = 0; i < kHandSlots; ++i)
    if (p.kinds[i] == kListEnd) return i;
  return kHandSlots;
}

void PlaceGroup(TComHandPlan& p, const int* kinds, const int* flags, int n) {
  // A full plan reports kHandSlots as its free slot, so the test below refuses the group and marks
  // the plan failed without touching the pool. A pair and four groups fill the fourteen slots
  // exactly.
  const int at = PlanFreeSlot(p);
  if (at + n > kHandSlots) {
    p.failed = true;
    return;
  }
  for (int j = 0; j < n; ++j) {
    p.kinds[at + j] = kinds[j];
    p.meld_flags[at + j] = flags[j];
    --p.pool[kinds[j]];
  }
}

void DrawPairFromPool(TComHandPlan& p, int category) {
  // In a three-player plan a request for suit 0 becomes a request for any kind.
  if (p.three_players && category == 2) category = 0;
  for (int tries = 1; tries <= kDrawBound; ++tries) {
    // The pair draw keeps its category far longer than the other draws; for the second half of
    // its bound it takes any kind, and past the bound the plan has failed.
    const int cat = tries >= kDrawBound / 2 ? 0 : category;
    const int k = PlanRandBelow(40);
    if (!IsValidKind(k) || (p.three_players && k == 34) || !PairCategory(k, cat) || p.pool[k] < 2) continue;
    const int kinds[2] = {k, k}, flags[2] = {0, 0};
    PlaceGroup(p, kinds, flags, 2);
    return;
  }
  p.failed = true;
}

void DrawPungFromPool(TComHandPlan& p, int category) {
  if (p.three_players && category == 2) category = 0;
  for (int tries = 1; tries <= kDrawBound; ++tries) {
    // The category holds for 99 tries only, so a pung can end up outside the suit or class asked
    // for.
    const int cat = tries >= 100 ? 0 : category;
    const int k = PlanRandBelow(40);
    if (!IsValidKind(k) || (p.three_players && k == 34) || !PungCategory(k, cat) || p.pool[k] < 3) continue;
    const int kinds[3] = {k, k, k}, flags[3] = {4, 4, 4};
    PlaceGroup(p, kinds, flags, 3);
    return;
  }
  p.failed = true;
}

void DrawChowFromPool(TComHandPlan& p, int category) {
  if (p.three_players && category == 2) category = 0;
  int tries = 1;
  // Two counters: only real run starts use up a try, while the draw limit ends the loop even if
  // starts stay rare.
  for (int draws = 0; draws < 4 * kDrawBound && tries <= kDrawBound; ++draws) {
    const int cat = tries >= 100 ? 0 : category;
    const int s = PlanRandBelow(28);
    if (!ChowStart(s)) continue;  // not a start: drawn again without counting a try
    ++tries;
    if (!ChowCategory(s, cat) || p.pool[s] < 1 || p.pool[s + 1] < 1 || p.pool[s + 2] < 1) continue;
    const int kinds[3] = {s, s + 1, s + 2}, flags[3] = {1, 2, 3};
    PlaceGroup(p, kinds, flags, 3);
    return;
  }
  p.failed = true;
}

void SortComKeys(int* keys, int* computers, int n) {
  if (n < 2) return;
  for (int i = n - 2; i >= 0; --i) {
    // Carries the key at i rightwards past every larger one, the computer numbers moving with it.
    // Keys 5, 9, 7 end as 9, 7, 5 with computers 1, 2, 0; equal keys keep their order.
    for (int j = i; j <= n - 2; ++j) {
      if (keys[j] < keys[j + 1]) {
        std::swap(keys[j], keys[j + 1]);
        std::swap(computers[j], computers[j + 1]);
      }
    }
  }
}

void PlanComHands(TMahjongState& s, int nanido) {
  const int players = PlayerCount(s);
  const int n = players - 1;
  int keys[3] = {}, order[3] = {0, 1, 2};
  for (int i = 0; i < n; ++i) {
    // A strength below zero would make the range empty: it counts as zero.
    const i64 t = std::clamp<i64>(s.com_tuyosa[i], 0, 8000);
    // Strength widens the range rather than fixing the order: strength 0 draws 0 to 3 and 8000
    // draws 0 to 32003, so a weak computer can still come first.
    keys[i] = PlanRandBelow(static_cast<int>(t * 4 + 4));
  }
  SortComKeys(keys, order, n);
  s.com_yuusen = order[0];
  static constexpr int kBonus[5] = {0, 1, 2, 3, 5};
  // Added to a base of 4 to 6 in games of three or four outside in_suv, so nanido 4 gives 9 to 11.
  const int bonus = kBonus[std::clamp(nanido, 0, 4)];
  for (int pos = 0; pos < n; ++pos) {
    const int c = order[pos];
    TComHandPlan p;
    ResetPlan(p, players);
    p.position = pos;
    i32& progress = s.com_te_susunda[c];
    if (s.in_suv) progress = PlanRandBelow(3) == 0 ? 5 + PlanRandBelow(3) : 4 + PlanRandBelow(3);
    else if (players == 2) progress = 4 + PlanRandBelow(3);
    else progress = bonus + 4 + PlanRandBelow(3);
    const int style = s.com_lvl[c];
    if (style == 59) progress = 12;
    const int flag = StyleOwnFlag(style);
    bool ok = true;
    // With flag 0, half the hands come from set A whatever the style; the style's own builder gets
    // the rest.
    if (flag == 0 && PlanRandBelow(4) <= 1) RunGenericSetA(p);
    else if (style >= 1 && style <= 106) ok = RunStyleBuilder(p, style);
    else RunGenericSetB(p);
    if (!ok || p.failed) {
      LogMahjongNote(("mahjong: the target of style " + std::to_string(style) +
                      " could not be built; a reach hand is planned instead").c_str());
      // Drops the groups already placed and returns their tiles to the pool, so the reach hand
      // starts from an empty plan.
      ResetPlan(p, players);
      p.position = pos;
      RunReachHand(p);
    }
    // Only the first computer in the order reserves its target, one call per filled slot, so a
    // pung reserves its kind three times.
    if (pos == 0)
      for (int i = 0; i < kHandSlots; ++i)
        if (p.kinds[i] != kListEnd) ReserveKind(p.kinds[i]);
    std::memcpy(s.com_end[c], p.kinds, sizeof p.kinds);
    std::memcpy(s.com_endnaki[c], p.meld_flags, sizeof p.meld_flags);
    s.com_do_reach[c] = p.do_reach;
    s.com_do_naki[c] = p.do_naki;
    s.com_is_tenpai[c] = 0;
  }
}

}  // namespace quenor
