// The wall: composition by player count, counts kept through draws, returns, reserves and takes,
// refused returns, lucky human draws and the steering of dora indicators.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "mahjong/wall.h"
#include "mj_test_util.h"
#include "platform/crt.h"

namespace quenor {
namespace {

// Checks both unseen counts against the undrawn part and that undrawn + held = the built set.
void ExpectConserved(const std::vector<i32>& held, const std::map<i32, int>& built) {
  const TMahjongWall& w = MahjongWall();
  i32 a[kKindCount] = {}, b[kKindCount] = {};
  std::map<i32, int> all;
  for (int i = w.position; i < w.size; ++i) {
    const int k = w.tiles[i] / 10;
    ++b[k];
    if (!w.reserved[i]) ++a[k];
    ++all[w.tiles[i]];
  }
  for (int k = 0; k < kKindCount; ++k) {
    ASSERT_EQ(w.unseen_a[k], a[k]) << "kind " << k;
    ASSERT_EQ(w.unseen_b[k], b[k]) << "kind " << k;
  }
  for (i32 t : held) ++all[t];
  ASSERT_EQ(all, built);
}

std::map<i32, int> Built() {
  std::map<i32, int> m;
  const TMahjongWall& w = MahjongWall();
  for (int i = 0; i < w.size; ++i) ++m[w.tiles[i]];
  return m;
}

TEST(MahjongWall, CompositionByPlayerCount) {
  struct { int players, size, draws; } rows[] = {{2, 136, 40}, {3, 108, 55}, {4, 136, 70}};
  for (auto r : rows) {
    TMahjongState s = mjtest::RulesOnState();
    s.qun_mode = r.players;
    EngineSrand(7);
    ASSERT_TRUE(BuildWall(s));
    const TMahjongWall& w = MahjongWall();
    EXPECT_EQ(w.size, r.size);
    EXPECT_EQ(s.pi_tumo_nokori, r.draws);
    for (int k = 0; k < kKindCount; ++k) {
      const int want = !IsValidKind(k) ? 0 : (r.players == 3 && k >= 2 && k <= 8) ? 0 : 4;
      EXPECT_EQ(GetUnseenA(k), want) << k;
      EXPECT_EQ(GetUnseenB(k), want) << k;
    }
    EXPECT_EQ(w.tiles[r.size], -1);
    ExpectConserved({}, Built());
  }
  TMahjongState s = mjtest::RulesOnState();
  s.qun_mode = 5;
  EXPECT_FALSE(BuildWall(s));
}

TEST(MahjongWall, CountsConservedOverRandomOperations) {
  for (u32 seed : {1u, 2u, 3u, 99u}) {
    for (int players : {3, 4}) {
      TMahjongState s = mjtest::RulesOnState();
      s.qun_mode = players;
      EngineSrand(seed);
      ASSERT_TRUE(BuildWall(s));
      const auto built = Built();
      std::vector<i32> held;
      std::vector<i32> reserved_ids;
      for (int step = 0; step < 300; ++step) {
        const int op = EngineRand() % 6;
        const int kind = kOrphanKinds[EngineRand() % 13];
        if (op <= 1) {
          const i32 t = DrawFromWall();
          if (IsTile(t)) held.push_back(t);
          for (i32 r : reserved_ids) ASSERT_NE(t, r) << "a reserved tile was drawn";
        } else if (op == 2 && !held.empty()) {
          const size_t i = static_cast<size_t>(EngineRand()) % held.size();
          if (ReturnToWall(held[i])) held.erase(held.begin() + static_cast<long>(i));
        } else if (op == 3) {
          const i32 t = ReserveKind(kind);
          if (t >= 0) reserved_ids.push_back(t);
        } else if (op == 4) {
          const i32 t = TakeKindFromWall(kind);
          if (t >= 0) {
            held.push_back(t);
            reserved_ids.erase(std::remove(reserved_ids.begin(), reserved_ids.end(), t), reserved_ids.end());
          }
        } else {
          const i32 t = TakeKindUnreserved(kind);
          if (t >= 0) held.push_back(t);
        }
        ExpectConserved(held, built);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(MahjongWall, ReservedTilesAreTakenFirstAndNeverDrawn) {
  TMahjongState s = mjtest::RulesOnState();
  EngineSrand(3);
  ASSERT_TRUE(BuildWall(s));
  const i32 r = ReserveKind(35);
  ASSERT_GE(r, 350);
  EXPECT_EQ(GetUnseenA(35), 3);
  EXPECT_EQ(GetUnseenB(35), 4);
  EXPECT_EQ(TakeKindFromWall(35), r);
  EXPECT_EQ(GetUnseenA(35), 3);
  EXPECT_EQ(GetUnseenB(35), 3);
  const i32 r2 = ReserveKind(36);
  for (int i = 0; i < 135; ++i) ASSERT_NE(DrawFromWall(), r2);
  EXPECT_EQ(TakeKindUnreserved(-1), -1);
  EXPECT_EQ(TakeKindFromWall(60), -1);
  EXPECT_EQ(ReserveKind(0), -1);
}

TEST(MahjongWall, ReturnsAreRefusedWhenNothingWasDrawnOrAfterAnOverdraw) {
  ResetWall();
  EXPECT_EQ(DrawFromWall(), -1);  // never built: the -1 fill
  TMahjongState s = mjtest::RulesOnState();
  EngineSrand(5);
  ASSERT_TRUE(BuildWall(s));
  EXPECT_FALSE(ReturnToWall(15));  // nothing drawn, and no copy missing
  const i32 t = DrawFromWall();
  EXPECT_FALSE(ReturnToWall(600));
  EXPECT_FALSE(ReturnToWall(-1));
  // Another copy of the drawn kind was never drawn: it is refused like a fifth copy, and the
  // wall is left as it was.
  const i32 never_drawn = KindOf(t) * 10 + (t % 10 + 1) % 4;
  const TMahjongWall before = MahjongWall();
  EXPECT_FALSE(ReturnToWall(never_drawn));
  EXPECT_EQ(MahjongWall().position, before.position);
  EXPECT_EQ(MahjongWall().unseen_a[KindOf(t)], before.unseen_a[KindOf(t)]);
  EXPECT_EQ(MahjongWall().unseen_b[KindOf(t)], before.unseen_b[KindOf(t)]);
  EXPECT_TRUE(std::equal(before.tiles, before.tiles + kWallCapacity, MahjongWall().tiles));
  EXPECT_TRUE(ReturnToWall(t));
  EXPECT_FALSE(ReturnToWall(t));   // all four copies are back in the wall
  for (int i = 0; i < 140; ++i) DrawFromWall();
  EXPECT_EQ(DrawFromWall(), -1);
  const int pos = MahjongWall().position;
  EXPECT_GT(pos, 136);
  EXPECT_FALSE(ReturnToWall(t));
  EXPECT_EQ(MahjongWall().position, pos);
  for (int i = 0; i < 20; ++i) DrawFromWall();  // never past the 150 entries
  EXPECT_LE(MahjongWall().position, kWallCapacity);
}

TEST(MahjongWall, CandidateDrawsAtTheEndOfTheWallAllGoBack) {
  // Fewer tiles left than candidates: the lucky draws keep one and return the others, and the
  // wall still holds them for the next draws.
  for (int left : {1, 2, 3}) {
    TMahjongState s = mjtest::RulesOnState();
    mjtest::SetHand(s, kHumanPlayer, mjtest::ParseHand("m1479p258s369z1234"));
    s.my_luck = 115;
    EngineSrand(static_cast<u32>(left));
    ASSERT_TRUE(BuildWall(s));
    const auto built = Built();
    std::vector<i32> held;
    while (MahjongWall().position < MahjongWall().size - left) held.push_back(DrawFromWall());
    held.push_back(HumanDraw(s));
    ASSERT_TRUE(IsTile(held.back())) << left;
    ExpectConserved(held, built);
    for (int i = 1; i < left; ++i) {
      held.push_back(DrawFromWall());
      EXPECT_TRUE(IsTile(held.back())) << left << " " << i;
    }
    ExpectConserved(held, built);
  }
}

TEST(MahjongWall, FullLuckGivesTheBestOfFiveDraws) {
  // A hand waiting on 3m alone: whenever one of the next five tiles is a 3m, the draw is one.
  int wins = 0, chances = 0;
  for (u32 seed = 1; seed <= 60; ++seed) {
    TMahjongState s = mjtest::RulesOnState();
    mjtest::SetHand(s, kHumanPlayer, mjtest::ParseHand("m12p456s789z111z55"));
    s.my_kaze = 1;
    s.my_luck = 115;
    EngineSrand(seed);
    ASSERT_TRUE(BuildWall(s));
    const auto built = Built();
    std::vector<i32> held;
    for (int i = 0; i < 20; ++i) held.push_back(DrawFromWall());
    const TMahjongWall& w = MahjongWall();
    bool chance = false;
    for (int i = 0; i < 5; ++i) chance = chance || w.tiles[w.position + i] / 10 == 3;
    const i32 t = HumanDraw(s);
    if (chance) {
      ++chances;
      EXPECT_EQ(t / 10, 3) << "seed " << seed;
      ++wins;
    } else {
      EXPECT_NE(t / 10, 3);
    }
    EXPECT_EQ(s.my_pre_te[kDrawnSlot], kEmptySlot);
    held.push_back(t);
    ExpectConserved(held, built);
  }
  EXPECT_GT(chances, 0);
  EXPECT_EQ(wins, chances);
}

TEST(MahjongWall, DoraIndicatorsFollowTheSteeringStyles) {
  // A target of 5m makes 4m the indicator a steering computer looks for: style 96 tries ten more
  // tiles for it, style 82 steers away from it, style 7 does not steer.
  auto rate = [](int style) {
    int hits = 0;
    for (u32 seed = 1; seed <= 300; ++seed) {
      TMahjongState s = mjtest::RulesOnState();
      s.qun_mode = 2;  // only computer 0 is looked at
      s.com_lvl[0] = style;
      for (auto& k : s.com_end[0]) k = 5;
      EngineSrand(seed);
      EXPECT_TRUE(BuildWall(s));
      const auto built = Built();
      const i32 ind = DrawDoraIndicator(s);
      if (ind / 10 == 4) ++hits;
      ExpectConserved({ind}, built);
    }
    return hits;
  };
  const int steered = rate(96), plain = rate(7), away = rate(82);
  EXPECT_GT(steered, 45);  // about 28 % of 300
  EXPECT_LT(plain, 25);    // about 3 %
  EXPECT_LT(away, plain + 1);
  EXPECT_LE(away, 1);
}

TEST(MahjongWall, AddDoraStopsAfterSixIndicators) {
  TMahjongState s = mjtest::RulesOnState();
  EngineSrand(11);
  ASSERT_TRUE(BuildWall(s));
  for (int i = 0; i < 8; ++i) AddDora(s);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(IsTile(s.dora[i])) << i;
    EXPECT_TRUE(IsTile(s.dora_ura[i])) << i;
  }
  EXPECT_EQ(s.dora[6], -1);
  EXPECT_EQ(MahjongWall().position, 12);
}


// Rates of winning human draws against the luck formulas: rand() % 460 < 4 x luck gives the best
// of five tiles, else rand() % 460 < 4 x bad luck the worst of five.
TEST(MahjongWall, HumanLuckRatesFollowTheFormulas) {
  struct { int luck, unluck; } rows[] = {{0, 0}, {30, 0}, {80, 0}, {0, 60}, {0, 115}};
  for (auto r : rows) {
    double expected = 0, wins = 0;
    const int runs = 1500;
    for (int i = 0; i < runs; ++i) {
      TMahjongState s = mjtest::RulesOnState();
      mjtest::SetHand(s, kHumanPlayer, mjtest::ParseHand("m11p456s789z111m45"));
      s.my_kaze = 1;
      s.my_luck = r.luck;
      s.my_unluck = r.unluck;
      EngineSrand(5000u + static_cast<u32>(i));
      ASSERT_TRUE(BuildWall(s));
      for (int j = 0; j < 30; ++j) DrawFromWall();
      const TMahjongWall& w = MahjongWall();
      auto wins_kind = [](i32 t) { return t / 10 == 3 || t / 10 == 6; };
      int in5 = 0;
      for (int j = 0; j < 5; ++j) in5 += wins_kind(w.tiles[w.position + j]);
      const double lucky = 4.0 * r.luck / 460, unlucky = (1 - lucky) * 4.0 * r.unluck / 460;
      expected += lucky * (in5 > 0) + unlucky * (in5 == 5) + (1 - lucky - unlucky) * wins_kind(w.tiles[w.position]);
      wins += wins_kind(HumanDraw(s));
    }
    EXPECT_NEAR(wins / runs, expected / runs, 0.025) << r.luck << " " << r.unluck;
  }
}

}  // namespace
}  // namespace quenor
