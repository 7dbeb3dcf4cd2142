// The deal generator and every style's builder over seeded runs for 2, 3 and 4 players.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "mahjong/analysis.h"
#include "mahjong/bridge.h"
#include "mahjong/planner.h"
#include "mahjong/wall.h"
#include "mj_test_util.h"
#include "platform/crt.h"

namespace quenor {
namespace {

class TLogHost final : public TMahjongHost {
 public:
  TMjVarResult ReadInt(std::string_view, bool, i32*) override { return TMjVarResult::kMissing; }
  TMjVarResult WriteInt(std::string_view, bool, i32) override { return TMjVarResult::kMissing; }
  TMjVarResult ReadIntArray(std::string_view, i32*, int) override { return TMjVarResult::kMissing; }
  TMjVarResult WriteIntArray(std::string_view, const i32*, int) override { return TMjVarResult::kMissing; }
  void ShowBox(std::string_view) override {}
  void ScriptError(std::string_view) override {}
  int Nanido() override { return 1; }
  int GameSpeed() override { return 0; }
  void Log(std::string_view text) override { logs.emplace_back(text); }
  std::vector<std::string> logs;
};

// The target as a concealed hand of real ids: the complete-shape test must accept it.
int TargetShape(const i32* kinds) {
  i32 tiles[kHandSlots], flags[kHandSlots] = {};
  int copies[kKindCount] = {};
  for (int i = 0; i < kHandSlots; ++i) tiles[i] = kinds[i] < 0 ? kEmptySlot : kinds[i] * 10 + (copies[kinds[i]]++ & 3);
  std::sort(tiles, tiles + kHandSlots);
  return CheckCompleteShape({tiles, flags});
}

// Wall counts match the wall's undrawn part after the reservations.
void ExpectWallCounts() {
  const TMahjongWall& w = MahjongWall();
  i32 a[kKindCount] = {}, b[kKindCount] = {};
  for (int i = w.position; i < w.size; ++i) {
    ++b[w.tiles[i] / 10];
    if (!w.reserved[i]) ++a[w.tiles[i] / 10];
  }
  for (int k = 0; k < kKindCount; ++k) {
    ASSERT_EQ(w.unseen_a[k], a[k]);
    ASSERT_EQ(w.unseen_b[k], b[k]);
  }
}

TEST(MahjongPlanner, EveryStyleBuildsACompleteTargetForEveryPlayerCount) {
  TLogHost host;
  SetMahjongHost(&host);
  for (int players : {2, 3, 4}) {
    for (int style = 0; style <= 107; ++style) {
      for (u32 seed = 1; seed <= 12; ++seed) {
        TMahjongState s = mjtest::RulesOnState();
        s.qun_mode = players;
        for (int c = 0; c < 3; ++c) {
          s.com_lvl[c] = style;
          s.com_tuyosa[c] = c;
          for (auto& k : s.com_end[c]) k = -7;
        }
        EngineSrand(seed * 7919u + static_cast<u32>(style));
        ASSERT_TRUE(BuildWall(s));
        PlanComHands(s, seed % 5);
        const std::string where = "style " + std::to_string(style) + " players " + std::to_string(players) +
                                  " seed " + std::to_string(seed);
        for (int c = 0; c < 3; ++c) {
          if (c >= players - 1) {
            EXPECT_EQ(s.com_end[c][0], -7) << where << ": an absent computer's row was touched";
            continue;
          }
          const i32* kinds = s.com_end[c];
          const i32* flags = s.com_endnaki[c];
          const int placed = static_cast<int>(std::count_if(kinds, kinds + 14, [](i32 k) { return k >= 0; }));
          if (placed == 5) {
            EXPECT_EQ(style, 104) << where;  // the one short target
            continue;
          }
          ASSERT_EQ(placed, 14) << where;
          EXPECT_GE(TargetShape(kinds), 1) << where;
          // Meld flags come as whole groups: a chow 1-2-3 of consecutive kinds, a pung of three.
          for (int i = 0; i < 14; ++i) {
            if (flags[i] == 1) {
              ASSERT_LE(i, 11) << where;
              EXPECT_EQ(flags[i + 1], 2) << where;
              EXPECT_EQ(flags[i + 2], 3) << where;
              EXPECT_EQ(kinds[i + 1], kinds[i] + 1) << where;
              EXPECT_EQ(kinds[i + 2], kinds[i] + 2) << where;
              i += 2;
            } else if (flags[i] == 4) {
              ASSERT_LE(i, 11) << where;
              EXPECT_EQ(flags[i + 1], 4) << where;
              EXPECT_EQ(flags[i + 2], 4) << where;
              EXPECT_EQ(kinds[i + 1], kinds[i]) << where;
              EXPECT_EQ(kinds[i + 2], kinds[i]) << where;
              i += 2;
            } else {
              EXPECT_EQ(flags[i], 0) << where;
            }
          }
          // No kind beyond its copies in the game (the open three-colour chows ignore the 3-player pool).
          int count[kKindCount] = {};
          for (int i = 0; i < 14; ++i) ++count[kinds[i]];
          const bool open_three = players == 3 && std::any_of(kinds, kinds + 14, [](i32 k) { return k >= 2 && k <= 8; });
          for (int k = 0; k < kKindCount && !open_three; ++k) {
            EXPECT_LE(count[k], WallBaseCount(players, k)) << where << " kind " << k;
          }
          EXPECT_TRUE(s.com_do_reach[c] == 0 || s.com_do_reach[c] == 1) << where;
          EXPECT_TRUE(s.com_do_naki[c] == 0 || s.com_do_naki[c] == 1) << where;
          EXPECT_EQ(s.com_is_tenpai[c], 0);
        }
        ExpectWallCounts();
        if (HasFatalFailure()) return;
      }
    }
  }
  SetMahjongHost(nullptr);
}

TEST(MahjongPlanner, StylesWithATellingShape) {
  auto plan = [](int style, u32 seed, int players = 4) {
    TMahjongState s = mjtest::RulesOnState();
    s.qun_mode = players;
    s.com_lvl[0] = s.com_lvl[1] = s.com_lvl[2] = style;
    EngineSrand(seed);
    BuildWall(s);
    PlanComHands(s, 1);
    return s;
  };
  int own_builder = 0, honour_pairs = 0, pairs = 0;
  for (u32 seed = 1; seed <= 40; ++seed) {
    // Style 6: seven pairs of seven different kinds, most of them honours.
    TMahjongState s = plan(6, seed);
    std::set<int> kinds(s.com_end[0], s.com_end[0] + 14);
    if (kinds.size() == 7 && std::all_of(s.com_endnaki[0], s.com_endnaki[0] + 14, [](i32 f) { return f == 0; })) {
      ++own_builder;
      for (int k : kinds) honour_pairs += k > 30;
      pairs += 7;
    }
    // Styles 27 and 59: the thirteen orphan kinds in order plus one of them.
    for (int style : {27, 59}) {
      s = plan(style, seed);
      if (s.com_end[0][0] == 1 && s.com_end[0][12] == 37 && s.com_end[0][1] == 9) {
        EXPECT_EQ(TargetShape(s.com_end[0]), 3);
        EXPECT_EQ(s.com_do_reach[0], style == 27 ? 1 : 0);
      } else {
        EXPECT_EQ(style, 27) << "style 59 always builds its own hand";
      }
      if (style == 59) {
        EXPECT_EQ(s.com_te_susunda[0], 12);
      }
    }
    // Style 102 never holds a white dragon.
    s = plan(102, seed);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(std::count(s.com_end[c], s.com_end[c] + 14, 35), 0);
    // Style 97 in the 3-player game never builds the 1-9 straight of the first suit.
    s = plan(97, seed, 3);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(std::count(s.com_end[c], s.com_end[c] + 14, 5), 0);
  }
  EXPECT_GT(own_builder, 10);
  EXPECT_GT(honour_pairs * 2, pairs);  // about three in four
}

TEST(MahjongPlanner, PriorityComputerAndProgress) {
  // Two players: computer 0, progress 4..6 whatever the difficulty.
  int ties = 0;
  for (u32 seed = 1; seed <= 30; ++seed) {
    TMahjongState s = mjtest::RulesOnState();
    s.qun_mode = 2;
    s.com_yuusen = 2;
    EngineSrand(seed);
    BuildWall(s);
    PlanComHands(s, 4);
    EXPECT_EQ(s.com_yuusen, 0);
    EXPECT_GE(s.com_te_susunda[0], 4);
    EXPECT_LE(s.com_te_susunda[0], 6);
    // Equal keys (strength 0 gives keys below 4 that may tie): ties keep the lower computer.
    s.qun_mode = 4;
    s.com_tuyosa[0] = s.com_tuyosa[1] = s.com_tuyosa[2] = -1;  // a negative strength counts as 0
    // The keys are the plan's first three draws, each below 4: the computer of the first
    // largest key is the priority computer.
    EngineSrand(seed * 7919u);
    int keys[3], expected = 0;
    for (int& k : keys) k = EngineRand() % 4;
    for (int c = 1; c < 3; ++c)
      if (keys[c] > keys[expected]) expected = c;
    ties += (keys[0] == keys[1] || keys[1] == keys[2] || keys[0] == keys[2]) ? 1 : 0;
    EngineSrand(seed * 7919u);
    PlanComHands(s, 4);
    EXPECT_EQ(s.com_yuusen, expected) << "seed " << seed << " keys " << keys[0] << keys[1] << keys[2];
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(s.com_te_susunda[c], 9);
      EXPECT_LE(s.com_te_susunda[c], 11);
    }
    s.in_suv = 1;
    PlanComHands(s, 4);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(s.com_te_susunda[c], 4);
      EXPECT_LE(s.com_te_susunda[c], 7);
    }
  }
  EXPECT_GT(ties, 0);  // equal keys came up
  int keys[3] = {2, 2, 2}, order[3] = {0, 1, 2};
  SortComKeys(keys, order, 3);
  EXPECT_EQ(order[0], 0);
  int keys2[3] = {1, 5, 5}, order2[3] = {0, 1, 2};
  SortComKeys(keys2, order2, 3);
  EXPECT_EQ(order2[0], 1);
  EXPECT_EQ(order2[1], 2);
  EXPECT_EQ(order2[2], 0);
}

TEST(MahjongPlanner, ThreePlayerShapesThatCannotFitFallBackWithALogLine) {
  TLogHost host;
  SetMahjongHost(&host);
  int fell_back = 0;
  for (u32 seed = 1; seed <= 20; ++seed) {
    TMahjongState s = mjtest::RulesOnState();
    s.qun_mode = 3;
    s.com_lvl[0] = s.com_lvl[1] = 14;  // terminal chows in all three suits: no 2-3 or 8 of characters
    EngineSrand(seed);
    BuildWall(s);
    host.logs.clear();
    PlanComHands(s, 1);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(std::count_if(s.com_end[c], s.com_end[c] + 14, [](i32 k) { return k >= 0; }), 14);
      EXPECT_GE(TargetShape(s.com_end[c]), 1);
    }
    fell_back += static_cast<int>(host.logs.size());
  }
  EXPECT_GT(fell_back, 0);
  SetMahjongHost(nullptr);
}


TEST(MahjongPlanner, ProgressFollowsTheDifficulty) {
  const int low[5] = {4, 5, 6, 7, 9};
  for (int nanido = 0; nanido <= 4; ++nanido) {
    std::set<int> seen;
    for (u32 seed = 1; seed <= 60; ++seed) {
      TMahjongState s = mjtest::RulesOnState();
      EngineSrand(seed);
      BuildWall(s);
      PlanComHands(s, nanido);
      for (int c = 0; c < 3; ++c) seen.insert(s.com_te_susunda[c]);
    }
    EXPECT_EQ(seen, std::set<int>({low[nanido], low[nanido] + 1, low[nanido] + 2})) << nanido;
  }
}

}  // namespace
}  // namespace quenor
