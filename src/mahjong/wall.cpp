// The wall in native memory and the draws, returns, takes and indicator choices made on it.
#include "mahjong/wall.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "mahjong/yaku.h"
#include "platform/crt.h"

namespace quenor {
namespace {

// Keeps one wall as an array divided by a draw position: undrawn tiles run from there up to size.
// For each kind, unseen_b counts the undrawn tiles, while unseen_a leaves out those reserved for a
// computer's target hand. Draws and takes swap the chosen tile to the draw position and advance
// it; returns step it back and mix the tile in again. The human draw and the indicator choice
// build on this by drawing several candidates and returning the rejected ones. BuildWall has to
// run first, as an empty wall has size 0.
TMahjongWall MakeEmptyWall() {
  TMahjongWall w{};
  std::fill(std::begin(w.tiles), std::end(w.tiles), kListEnd);
  return w;
}
TMahjongWall g_wall = MakeEmptyWall();

void LowerCounts(TTileId t, bool was_reserved) {
  const int k = KindOf(t);
  if (!IsValidKind(k)) return;
  --g_wall.unseen_b[k];
  // A reserved tile left unseen_a when it was reserved. With four copies and one reserved the
  // counts are 3 and 4; taking the reserved one makes them 3 and 3.
  if (!was_reserved) --g_wall.unseen_a[k];
}

// Takes the tile at index f out of the undrawn part: the entry at the draw position moves into
// f and the taken tile stays recorded at the old draw position.
TTileId TakeAt(int f) {
  TMahjongWall& w = g_wall;
  const TTileId t = w.tiles[f];
  LowerCounts(t, w.reserved[f] != 0);
  w.tiles[f] = w.tiles[w.position];
  // The reservation mark must travel with the displaced tile. With position 5 and f 8, the tile
  // and mark from 5 move to 8, and the next draw starts at 6.
  w.reserved[f] = w.reserved[w.position];
  w.tiles[w.position] = t;
  w.reserved[w.position] = 0;
  ++w.position;
  return t;
}

// Searching from the end takes tiles that plain draws would reach last; -1 means no match in the
// undrawn part.
int FindFromEnd(int kind, int reserved_mode) {  // 0 unreserved, 1 reserved, 2 any
  const TMahjongWall& w = g_wall;
  for (int i = w.size - 1; i >= w.position; --i) {
    if (KindOf(w.tiles[i]) != kind) continue;
    if (reserved_mode == 2 || (w.reserved[i] != 0) == (reserved_mode == 1)) return i;
  }
  return -1;
}

}  // namespace

TMahjongWall& MahjongWall() { return g_wall; }
void ResetWall() { g_wall = MakeEmptyWall(); }

int WallBaseCount(int players, int kind) {
  if (!IsValidKind(kind)) return 0;
  // Three players use no 2 to 8 of the first suit, which leaves 27 kinds and 108 tiles instead of
  // 34 kinds and 136.
  if (players == 3 && kind >= 2 && kind <= 8) return 0;
  return 4;
}

bool BuildWall(TMahjongState& s) {
  const int n = s.qun_mode;
  if (n != 2 && n != 3 && n != 4) return false;
  TMahjongWall& w = g_wall;
  w = MakeEmptyWall();
  int size = 0;
  for (int k = 0; k < kKindCount; ++k) {
    const int c = WallBaseCount(n, k);
    w.unseen_a[k] = w.unseen_b[k] = c;
    for (int j = 0; j < c; ++j) w.tiles[size++] = k * 10 + j;
  }
  w.size = size;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < size; ++i) std::swap(w.tiles[i], w.tiles[EngineRand() % size]);
  w.position = 0;
  // This counter is set apart from the wall's size: two players start it at 40 although their wall
  // holds 136 tiles.
  s.pi_tumo_nokori = n == 2 ? 40 : n == 4 ? 70 : 55;
  return true;
}

TTileId DrawFromWall() {
  TMahjongWall& w = g_wall;
  int c = w.position;
  while (c < kWallCapacity && w.reserved[c]) ++c;
  if (c >= kWallCapacity) return kListEnd;
  // Only reserved tiles left in the live wall: they stay for the priority computer.
  if (c >= w.size && w.position < w.size) return kListEnd;
  // On a used-up wall this entry is kListEnd; TakeAt returns it but still advances the position
  // beyond size, after which ReturnToWall refuses tiles.
  return TakeAt(c);
}

// Testing for the end first leaves the position at size, so candidates drawn earlier can still be
// returned.
TTileId DrawCandidateFromWall() { return g_wall.position >= g_wall.size ? kListEnd : DrawFromWall(); }

bool ReturnToWall(TTileId tile) {
  TMahjongWall& w = g_wall;
  const int k = KindOf(tile);
  if (w.position <= 0 || w.position > w.size || !IsTile(tile)) return false;
  // Refuses a fifth copy of a kind, or a kind this wall does not use. A size of 108 identifies the
  // three-player wall.
  if (w.unseen_b[k] >= WallBaseCount(w.size == 108 ? 3 : 4, k)) return false;
  // A tile still in the wall was never drawn: taking it back would put its id in twice.
  for (int i = w.position; i < w.size; ++i)
    if (w.tiles[i] == tile) return false;
  ++w.unseen_a[k];
  ++w.unseen_b[k];
  --w.position;
  // Picks a place in the undrawn part, including the slot just reopened. The tile there moves to
  // the draw position and the returned one takes its place, unreserved. With size 136 and position
  // now 53, the place is one of 53..135.
  const int l = w.position + EngineRand() % (w.size - w.position);
  w.tiles[w.position] = w.tiles[l];
  w.reserved[w.position] = w.reserved[l];
  w.tiles[l] = tile;
  w.reserved[l] = 0;
  return true;
}

int GetUnseenA(int kind) { return (kind >= 0 && kind < kKindCount) ? g_wall.unseen_a[kind] : 0; }
int GetUnseenB(int kind) { return (kind >= 0 && kind < kKindCount) ? g_wall.unseen_b[kind] : 0; }

// Only marks the tile: it stays where it is and in unseen_b, but plain draws now skip it.
TTileId ReserveKind(int kind) {
  if (!IsValidKind(kind)) return kListEnd;
  const int i = FindFromEnd(kind, 0);
  if (i < 0) return kListEnd;
  g_wall.reserved[i] = 1;
  --g_wall.unseen_a[kind];
  return g_wall.tiles[i];
}

TTileId TakeKindFromWall(int kind) {
  if (!IsValidKind(kind)) return kListEnd;
  // Reserved copies go first, so a computer collects what was set aside for its target before
  // using up free ones.
  int i = FindFromEnd(kind, 1);
  if (i < 0) i = FindFromEnd(kind, 2);
  return i < 0 ? kListEnd : TakeAt(i);
}

TTileId TakeKindUnreserved(int kind) {
  if (!IsValidKind(kind)) return kListEnd;
  const int i = FindFromEnd(kind, 0);
  return i < 0 ? kListEnd : TakeAt(i);
}

// Target slots hold kinds, not tile ids. Melded slots are skipped, and reserved tiles count as
// available because unseen_b is compared. A target needing three of a kind with two undrawn gives
// 0.
int CanBuildTarget(const TMahjongState& s, int c) {
  if (!IsComputerNumber(c)) return 0;
  i32 need[kKindCount] = {};
  for (int i = 0; i < kHandSlots; ++i) {
    if (s.com_naki_flag[c][i] != kMeldNone) continue;
    const int k = s.com_end[c][i];
    if (k == kListEnd) continue;  // a short target leaves its last slots unused
    if (!IsValidKind(k)) return 0;
    ++need[k];
  }
  for (int k = 0; k < kKindCount; ++k)
    if (need[k] > g_wall.unseen_b[k]) return 0;
  return 1;
}

void CountHandKinds(const i32* tiles, const i32* flags) {
  std::memset(g_wall.hand_counts, 0, sizeof g_wall.hand_counts);
  for (int i = 0; i < kHandSlots; ++i)
    if (tiles[i] >= 1 && tiles[i] <= 379 && flags[i] == kMeldNone) ++g_wall.hand_counts[tiles[i] / 10];
}

// Rates a tile by the hand counts, so CountHandKinds must have run for this hand. The tile is put
// in the drawn slot just for the evaluation and the old content restored. A winning tile scores
// above 1000, out of reach of the other ratings.
int RateHumanDraw(TMahjongState& s, TTileId tile) {
  const i32 saved = s.my_pre_te[kDrawnSlot];
  s.my_pre_te[kDrawnSlot] = tile;
  const int value = EvaluateHand(s, kHumanPlayer);
  s.my_pre_te[kDrawnSlot] = saved;
  if (value > 0) return 1000 + value;
  const i32* cnt = g_wall.hand_counts;
  const int k = KindOf(tile);
  if (IsHonourKind(k)) {
    int orphans = 0;
    for (int o : kOrphanKinds)
      if (cnt[o] > 0) ++orphans;
    // With two of this honour held and four different orphan kinds in the hand, the rating is 5 *
    // 2 + 4 = 14.
    return 5 * cnt[k] + orphans;
  }
  if (!IsSuitKind(k)) return 0;
  const int e = k % 10;
  // Copies and neighbours up to two ranks away weigh 2, those three away weigh 1; the rank tests
  // keep the lookups inside the suit. A 5 with one 4 and one 6 held gets 2 + 2, plus 5 for filling
  // the gap, so 9.
  int r = 2 * cnt[k];
  if (e > 1) r += 2 * cnt[k - 1];
  if (e < 9) r += 2 * cnt[k + 1];
  if (e > 2) r += 2 * cnt[k - 2];
  if (e < 8) r += 2 * cnt[k + 2];
  if (e > 3) r += cnt[k - 3];
  if (e < 7) r += cnt[k + 3];
  if (cnt[k] == 0 && e > 1 && e < 9 && cnt[k - 1] > 0 && cnt[k + 1] > 0) r += 5;
  const int suit = k / 10 * 10;
  // This part is equal for candidates of the same suit, so it only shifts a suit against other
  // suits and honours.
  for (int odd = 1; odd <= 9; odd += 2)
    if (cnt[suit + odd] > 0) ++r;
  return r;
}

TTileId HumanDraw(TMahjongState& s) {
  CountHandKinds(s.my_pre_te, s.my_naki_flag);
  int mode = 0;  // 1 best of five, -1 worst of five
  // A my_luck of 23 gives 92 chances in 460, or one in five. The unlucky roll is made only when
  // this one fails.
  if (EngineRand() % 460 < 4 * static_cast<i64>(s.my_luck)) mode = 1;
  else if (EngineRand() % 460 < 4 * static_cast<i64>(s.my_unluck)) mode = -1;
  if (mode == 0) return DrawFromWall();
  TTileId cand[5];
  int rating[5];
  int n = 0;
  for (; n < 5; ++n) {
    cand[n] = DrawCandidateFromWall();
    if (!IsTile(cand[n])) break;
  }
  if (n == 0) return cand[0];
  for (int i = 0; i < n; ++i) rating[i] = RateHumanDraw(s, cand[i]);
  int pick = 0;
  for (int i = 1; i < n; ++i)
    if (mode > 0 ? rating[i] > rating[pick] : rating[i] < rating[pick]) pick = i;
  for (int i = 0; i < n; ++i)
    if (i != pick) ReturnToWall(cand[i]);
  return cand[pick];
}

TTileId DrawDoraIndicator(TMahjongState& s) {
  const int players = PlayerCount(s);
  int order[3] = {0, 1, 2};
  // With four players the computers are considered from a random start, such as 1, 2, 0, so
  // computer 0 is not always preferred.
  if (players == 4) {
    const int r = EngineRand() % 3;
    for (int i = 0; i < 3; ++i) order[i] = (i + r) % 3;
  }
  int chosen = -1, tries = 0;
  bool fewer = false;
  for (int i = 0; i < players - 1; ++i) {
    const int c = order[i];
    const int style = s.com_lvl[c];
    int t = 0;
    bool stop = false, few = false;
    switch (style) {
      case 24: t = 6; break;
      case 41: t = 4; break;
      case 33: t = 9; break;
      case 73: t = 4; stop = true; break;
      case 82: t = 4; stop = true; few = true; break;
      case 65: case 90: t = 9; stop = true; break;
      case 96: t = 10; stop = true; break;
      default: continue;
    }
    chosen = c;
    tries = t;
    fewer = few;
    // Without a stop the search goes on and a later listed style replaces this one: style 24
    // followed by 96 ends with the second computer and 10 tries.
    if (stop) break;
  }
  if (chosen < 0) return DrawFromWall();
  // Counts the target slots holding the kind this indicator points at: an indicator of kind 9
  // points at kind 1, so two such slots give 2.
  auto matches = [&](TTileId ind) {
    const int k = KindOf(ind);
    if (!IsValidKind(k)) return 0;
    const int target = DoraSuccessor(k);
    int n = 0;
    for (int i = 0; i < kHandSlots; ++i)
      if (s.com_end[chosen][i] == target) ++n;
    return n;
  };
  TTileId result = DrawFromWall();
  if (!IsTile(result)) return result;
  int n = matches(result);
  for (int i = 0; i < tries; ++i) {
    const TTileId cand = DrawCandidateFromWall();
    if (!IsTile(cand)) break;
    const int j = matches(cand);
    // The loser of each comparison goes back, so one indicator in total leaves the wall. Ties keep
    // the current one.
    if (fewer ? j < n : j > n) {
      ReturnToWall(result);
      result = cand;
      n = j;
    } else {
      ReturnToWall(cand);
    }
  }
  return result;
}

void AddDora(TMahjongState& s) {
  int a = 0;
  while (a < kDoraSlots && s.dora[a] != kListEnd) ++a;
  // At most six pairs are filled, at indices 0 to 5. If the draw below yields kListEnd, the slot
  // still counts as free next time.
  if (a > 5) return;
  s.dora[a] = DrawDoraIndicator(s);
  s.dora_ura[a] = DrawDoraIndicator(s);
}

}  // namespace quenor
