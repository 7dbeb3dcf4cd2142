// Computer players: exhaustive-draw payments, discards, calls, ready hands from the wall, the
// rates of lucky draws, and seeded full hands played to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "mahjong/analysis.h"
#include "mahjong/computers.h"
#include "mahjong/hand_calls.h"
#include "mahjong/planner.h"
#include "mahjong/wall.h"
#include "mahjong/yaku.h"
#include "mj_test_util.h"
#include "platform/crt.h"

namespace quenor {
namespace {

const char* kReadyHand = "m123p456s789z11m45";
const char* kNotReadyHand = "m1479p258s369z1234";

TEST(MahjongComputers, ExhaustiveDrawPaymentsByPlayersAndReadyCount) {
  const int pays[5][4] = {{0}, {0}, {0, 15}, {0, 15, 30}, {0, 10, 15, 30}};
  const int gets[5][4] = {{0}, {0}, {0, 15}, {0, 30, 15}, {0, 30, 15, 10}};
  for (int n : {2, 3, 4}) {
    for (int in_suv : {0, 1}) {
      for (int mask = 0; mask < (1 << n); ++mask) {  // bits 0..n-2 computers, bit n-1 the human
        TMahjongState s = mjtest::RulesOnState();
        s.qun_mode = n;
        s.in_suv = in_suv;
        s.com_is_tenpai[2] = 1;  // stale flags of absent computers never count
        if (n == 2) s.com_is_tenpai[1] = 1;
        for (int c = 0; c < n - 1; ++c) s.com_is_tenpai[c] = (mask >> c) & 1;
        const bool human_ready = (mask >> (n - 1)) & 1;
        mjtest::SetHand(s, 3, mjtest::ParseHand(human_ready ? kReadyHand : kNotReadyHand));
        s.my_kaze = 0;  // the human deals
        for (int c = 0; c < 3; ++c) s.com_kaze[c] = c + 1;
        const int a = __builtin_popcount(static_cast<unsigned>(mask));
        const int result = ExhaustiveDraw(s);
        EXPECT_EQ(result, human_ready ? 1 : 0);
        const int pay = (a == 0 || a == n) ? 0 : pays[n][a];
        const int get = (a == 0 || a == n || in_suv) ? 0 : gets[n][a];
        for (int c = 0; c < 3; ++c) {
          const bool present = c < n - 1;
          const bool ready = present && ((mask >> c) & 1);
          EXPECT_EQ(s.com_score[c], !present ? 0 : ready ? get : -pay) << n << " " << mask << " " << c;
        }
        EXPECT_EQ(s.my_score, human_ready ? get : -pay) << n << " " << mask;
      }
    }
  }
}

TEST(MahjongComputers, DiscardChanceFollowsTheDiscardCount) {
  struct { int discards, percent; } rows[] = {{0, 100}, {3, 100}, {5, 70}, {10, 55}, {14, 40}, {20, 30}};
  EngineSrand(42);
  for (auto r : rows) {
    TMahjongState s = mjtest::RulesOnState();
    for (int i = 0; i < r.discards; ++i) s.com_sute[1][i] = 110;
    int random_slot = 0;
    const int runs = 4000;
    for (int i = 0; i < runs; ++i) {
      const int slot = ComDiscardSlot(s, 1);
      ASSERT_TRUE(slot >= 0 && slot <= 13);
      random_slot += slot != 13;
    }
    // rand() % 13 can also give 12 or less only; the drawn tile is 13.
    EXPECT_NEAR(100.0 * random_slot / runs, r.percent, 3.0) << r.discards;
  }
}

TEST(MahjongComputers, PonFollowsTheTargetAndNeverAnOwnDiscardedKind) {
  TMahjongState s = mjtest::RulesOnState();
  EngineSrand(9);
  BuildWall(s);
  // Target: 5z pung to be called, the rest concealed.
  const int target[14] = {35, 35, 35, 1, 2, 3, 11, 12, 13, 21, 22, 23, 9, 9};
  const int tflags[14] = {4, 4, 4, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  auto reset = [&] {
    for (int i = 0; i < 14; ++i) {
      s.com_end[1][i] = target[i];
      s.com_endnaki[1][i] = tflags[i];
      s.com_naki_flag[1][i] = 0;
      s.com_naki_flag2[1][i] = 0;
    }
    s.com_do_naki[1] = 2;
    s.com_is_tenpai[1] = 0;
    s.com_sute[1][0] = -1;
    s.com_yuusen = 1;
    LoadComHand(s, 1);
  };
  int called = 0;
  for (int i = 0; i < 40; ++i) {
    reset();
    s.last_sute = 352;
    s.last_sute_pl = 3;
    if (TryComPon(s, 1)) {
      ++called;
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(s.com_naki_flag[1][j], 4);
        EXPECT_EQ(s.com_pre_te[1][j] / 10, 35);
        EXPECT_EQ(s.com_end2[1][j] / 10, 35);
      }
      EXPECT_EQ(s.com_naki_flag2[1][CallMarkOffset(4, 1, 3)], 1);
      for (int j = 0; j < 14; ++j) EXPECT_TRUE(IsTile(s.com_pre_te[1][j]) || s.com_pre_te[1][j] == kEmptySlot);
      // The wall gave the two other tiles: return them for the next round.
      ReturnToWall(s.com_pre_te[1][1]);
      ReturnToWall(s.com_pre_te[1][2]);
    }
  }
  EXPECT_EQ(called, 40);  // willing, wanted, and tiles in the wall: always a call
  reset();
  s.com_sute[1][0] = 351;
  s.com_sute[1][1] = -1;
  s.last_sute = 352;
  EXPECT_EQ(TryComPon(s, 1), 0);
  reset();
  s.com_do_naki[1] = 0;
  s.last_sute = 352;
  EXPECT_EQ(TryComPon(s, 1), 0);
  reset();
  s.last_sute = 600;
  EXPECT_EQ(TryComPon(s, 1), 0);
}

TEST(MahjongComputers, PonAndChowMoveTheirTargetGroupOntoTheNewMeld) {
  // Targets as the planner lays them out: the pair first, then the groups from slot 2.
  struct {
    i32 last_sute;
    int target[14], tflags[14];
    int expect[14], eflags[14];
  } rows[] = {
      {352,  // pon of the green dragon, the second group of the target
       {1, 1, 21, 22, 23, 35, 35, 35, 11, 12, 13, 16, 17, 18},
       {0, 0, 1, 2, 3, 4, 4, 4, 1, 2, 3, 1, 2, 3},
       {35, 35, 35, 1, 1, 21, 22, 23, 11, 12, 13, 16, 17, 18},
       {4, 4, 4, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {352,  // the pung right after the pair
       {9, 9, 35, 35, 35, 21, 22, 23, 11, 12, 13, 16, 17, 18},
       {0, 0, 4, 4, 4, 1, 2, 3, 1, 2, 3, 1, 2, 3},
       {35, 35, 35, 9, 9, 21, 22, 23, 11, 12, 13, 16, 17, 18},
       {4, 4, 4, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {122,  // chow on the middle tile of the last run
       {1, 1, 21, 22, 23, 35, 35, 35, 1, 2, 3, 11, 12, 13},
       {0, 0, 1, 2, 3, 4, 4, 4, 1, 2, 3, 1, 2, 3},
       {11, 12, 13, 1, 1, 21, 22, 23, 35, 35, 35, 1, 2, 3},
       {1, 2, 3, 0, 0, 1, 2, 3, 4, 4, 4, 1, 2, 3}},
  };
  for (const auto& r : rows) {
    bool called = false;
    for (u32 seed = 1; seed <= 20 && !called; ++seed) {
      TMahjongState s = mjtest::RulesOnState();
      EngineSrand(seed);
      ASSERT_TRUE(BuildWall(s));
      for (int i = 0; i < 14; ++i) {
        s.com_end[0][i] = r.target[i];
        s.com_endnaki[0][i] = r.tflags[i];
        s.com_naki_flag[0][i] = 0;
      }
      s.com_sute[0][0] = -1;
      s.com_do_naki[0] = 2;
      s.com_yuusen = 0;
      s.last_sute = r.last_sute;
      s.last_sute_pl = 3;
      LoadComHand(s, 0);
      called = (r.last_sute / 10 == 35 ? TryComPon(s, 0) : TryComChi(s, 0)) == 1;
      if (!called) continue;
      for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(s.com_end[0][i], r.expect[i]) << r.last_sute << " slot " << i;
        EXPECT_EQ(s.com_endnaki[0][i], r.eflags[i]) << r.last_sute << " slot " << i;
      }
      // The meld is the target's group and the hand rebuilt from the target stays a hand of it.
      for (int j = 0; j < 3; ++j) EXPECT_EQ(s.com_pre_te[0][j] / 10, r.expect[j]);
      LoadComHand(s, 0);
      for (int i = 3; i < 14; ++i) EXPECT_EQ(s.com_pre_te[0][i] / 10, r.expect[i]);
    }
    EXPECT_TRUE(called) << r.last_sute;
  }
}

TEST(MahjongComputers, ReadyHandsComeFromTheWall) {
  int built = 0, refused = 0;
  for (u32 seed = 1; seed <= 30; ++seed) {
    TMahjongState s = mjtest::RulesOnState();
    s.com_lvl[0] = s.com_lvl[1] = s.com_lvl[2] = static_cast<i32>(seed % 20);
    EngineSrand(seed);
    BuildWall(s);
    PlanComHands(s, 1);
    for (int c = 0; c < 3; ++c) {
      for (auto& f : s.com_naki_flag[c]) f = 0;
      for (auto& d : s.com_sute[c]) d = -1;
      LoadComHand(s, c);
      const int before = MahjongWall().position;
      const int can_build = CanBuildTarget(s, c);
      const int took = ComTakeTenpaiHand(s, c, 600);
      EXPECT_EQ(took != 0, can_build != 0) << seed << " " << c;
      if (took == 0) {
        // Not enough of the target left (an earlier computer took it): nothing is taken.
        EXPECT_EQ(MahjongWall().position, before);
        ++refused;
        continue;
      }
      ++built;
      for (int i = 0; i < 13; ++i) EXPECT_TRUE(IsTile(s.com_pre_te[c][i])) << seed << " " << c << " " << i;
      EXPECT_EQ(s.com_pre_te[c][13], kEmptySlot);
      EXPECT_GE(MahjongWall().position, before + 13);
      s.com_is_tenpai[c] = 1;
      SortConcealed(s.com_pre_te[c], s.com_naki_flag[c]);
    }
  }
  // Both outcomes occur among these seeds.
  EXPECT_GT(built, 30);
  EXPECT_GT(refused, 0);
}

// The rate of wins among ready computers' draws against the lucky-draw formula: the lucky path
// (taken with chance (399 - 4u)/400 x (4l + 1)/400) wins when any of the next four tiles wins.
TEST(MahjongComputers, LuckyDrawRatesFollowLuckAndBadLuck) {
  struct { int luck, unluck; } rows[] = {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}};
  for (auto r : rows) {
    double expected = 0, wins = 0;
    const int runs = 1500;
    for (int i = 0; i < runs; ++i) {
      TMahjongState s = mjtest::RulesOnState();
      s.com_luck[0] = r.luck;
      s.com_unluck[0] = r.unluck;
      s.com_is_tenpai[0] = 1;
      s.com_kaze[0] = 1;
      const auto h = mjtest::ParseHand("m11p456s789z111m45");  // waits on 3m or 6m
      std::copy(h.tiles, h.tiles + 14, s.com_end2[0]);
      std::fill(s.com_endnaki2[0], s.com_endnaki2[0] + 14, 0);
      EngineSrand(1000u + static_cast<u32>(i));
      BuildWall(s);
      for (int j = 0; j < 30; ++j) DrawFromWall();
      const TMahjongWall& w = MahjongWall();
      auto wins_kind = [](i32 t) { return t / 10 == 3 || t / 10 == 6; };
      const bool first = wins_kind(w.tiles[w.position]);
      bool any4 = false;
      for (int j = 0; j < 4; ++j) any4 = any4 || wins_kind(w.tiles[w.position + j]);
      int left = 0, winning = 0;
      for (int j = w.position; j < w.size; ++j) {
        ++left;
        winning += wins_kind(w.tiles[j]);
      }
      // A lucky path without a win puts the four back at random places and draws again.
      const double again = static_cast<double>(winning) / left;
      const double q = std::max(0.0, (399.0 - 4 * r.unluck) / 400.0) * std::min(1.0, (4.0 * r.luck + 1) / 400.0);
      expected += q * (any4 + (1 - any4) * again) + (1 - q) * first;
      const i32 t = ComDraw(s, 0);
      ASSERT_TRUE(IsTile(t));
      wins += wins_kind(t);
    }
    EXPECT_NEAR(wins / runs, expected / runs, 0.03) << r.luck << " " << r.unluck;
  }
}

// Plays one seeded hand natively with a simple table driver: the computers draw with their
// luck, turn ready when their progress allows, call pon and chow, and discard.
struct THandResult {
  int winner = -1;  // -1 exhaustive draw
  int turns = 0;
  int draws_left = -1;  // the wall's draws left when the hand ended
};

bool HoldsOnlyTiles(const i32* tiles) {
  for (int i = 0; i < kDrawnSlot; ++i)
    if (!IsTile(tiles[i])) return false;
  return IsTile(tiles[kDrawnSlot]) || tiles[kDrawnSlot] == kEmptySlot;
}

THandResult PlayHand(u32 seed, int players) {
  TMahjongState s = mjtest::RulesOnState();
  s.qun_mode = players;
  for (int c = 0; c < 3; ++c) {
    s.com_lvl[c] = static_cast<i32>((seed * 13 + static_cast<u32>(c) * 29) % 107);
    s.com_tuyosa[c] = c;
    s.com_luck[c] = 20;
  }
  EngineSrand(seed);
  BuildWall(s);
  SetWinds(s);
  PlanComHands(s, static_cast<int>(seed % 5));
  const int computers = players - 1;
  for (int c = 0; c < computers; ++c) LoadComHand(s, c);
  for (int i = 0; i < kDrawnSlot; ++i) s.my_pre_te[i] = DrawFromWall();
  s.my_pre_te[kDrawnSlot] = kEmptySlot;
  SortConcealed(s.my_pre_te, s.my_naki_flag);
  THandResult r;
  int discards[4] = {};
  auto discard = [&](int p, i32 t) {
    i32* list = p == 3 ? s.my_sute : s.com_sute[p];
    if (discards[p] < kDiscardSlots - 1) list[discards[p]++] = t;
    s.last_sute = t;
    s.last_sute_pl = p;
  };
  while (s.pi_tumo_nokori > 0 && r.turns < 400) {
    for (int c = 0; c < computers && r.winner < 0 && s.pi_tumo_nokori > 0; ++c) {
      ++r.turns;
      --s.pi_tumo_nokori;
      s.o_is_tumo = 1;
      const i32 t = ComDraw(s, c);
      EXPECT_TRUE(IsTile(t)) << "seed " << seed;
      if (!IsTile(t)) return r;
      if (s.com_is_tenpai[c]) {
        s.com_pre_te[c][kDrawnSlot] = t;
        if (EvaluateHand(s, c) > 0) {
          r.winner = c;
          break;
        }
        const int slot = ComDiscardSlot(s, c);
        const int b = ConcealedStart(s.com_naki_flag[c]);
        const int at = slot < b ? kDrawnSlot : slot;  // a meld slot stands for the drawn tile
        discard(c, s.com_pre_te[c][at]);
        s.com_pre_te[c][at] = t;
        s.com_pre_te[c][kDrawnSlot] = kEmptySlot;
        SortConcealed(s.com_pre_te[c], s.com_naki_flag[c]);
        EXPECT_TRUE(HoldsOnlyTiles(s.com_pre_te[c])) << "seed " << seed;
      } else {
        ++s.com_te_susunda[c];
        discard(c, t);
        if (s.com_te_susunda[c] >= 12 && ComTakeTenpaiHand(s, c, t)) s.com_is_tenpai[c] = 1;
        EXPECT_TRUE(HoldsOnlyTiles(s.com_pre_te[c]) || !s.com_is_tenpai[c]) << "seed " << seed;
      }
      for (int o = 0; o < computers; ++o) {
        if (o != c && (TryComPon(s, o) || TryComChi(s, o))) {
          EXPECT_TRUE(std::all_of(s.com_pre_te[o], s.com_pre_te[o] + 3, IsTile)) << "seed " << seed;
        }
      }
    }
    if (r.winner >= 0 || s.pi_tumo_nokori <= 0) break;
    ++r.turns;
    --s.pi_tumo_nokori;
    const i32 t = HumanDraw(s);
    if (!IsTile(t)) break;
    s.my_pre_te[kDrawnSlot] = t;
    if (EvaluateHand(s, kHumanPlayer) > 0) {
      r.winner = kHumanPlayer;
      break;
    }
    discard(kHumanPlayer, t);
    s.my_pre_te[kDrawnSlot] = kEmptySlot;
    EXPECT_TRUE(HoldsOnlyTiles(s.my_pre_te)) << "seed " << seed;
  }
  r.draws_left = s.pi_tumo_nokori;
  if (r.winner < 0) ExhaustiveDraw(s);
  // The wall's counts still describe its undrawn part.
  const TMahjongWall& w = MahjongWall();
  i32 a[kKindCount] = {}, bcount[kKindCount] = {};
  for (int i = w.position; i < w.size; ++i) {
    ++bcount[w.tiles[i] / 10];
    if (!w.reserved[i]) ++a[w.tiles[i] / 10];
  }
  for (int k = 0; k < kKindCount; ++k) {
    EXPECT_EQ(w.unseen_a[k], a[k]) << "seed " << seed;
    EXPECT_EQ(w.unseen_b[k], bcount[k]) << "seed " << seed;
  }
  return r;
}

TEST(MahjongComputers, SeededHandsPlayToTheirEnd) {
  int wins = 0, draws = 0;
  for (int players : {2, 3, 4}) {
    for (u32 seed = 1; seed <= 25; ++seed) {
      const THandResult r = PlayHand(seed, players);
      EXPECT_GT(r.turns, 0);
      EXPECT_LT(r.turns, 400) << "seed " << seed;  // never cut short by the driver's bound
      if (r.winner >= 0) {
        ++wins;
        EXPECT_GE(r.draws_left, 0) << "seed " << seed;
      } else {
        // No winner: the hand went on until the wall's last draw.
        ++draws;
        EXPECT_EQ(r.draws_left, 0) << "seed " << seed;
      }
      if (HasFailure()) return;
    }
  }
  // Both ends occur among these seeds.
  EXPECT_GT(wins, 0);
  EXPECT_GT(draws, 0);
}

}  // namespace
}  // namespace quenor
