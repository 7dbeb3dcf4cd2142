// Seat winds, reach and kong tests, kong/pon/chow slot moves with their call marks, furiten.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mahjong/hand_calls.h"
#include "mj_test_util.h"

namespace quenor {
namespace {

std::vector<int> Kinds(const i32* tiles, int from, int to) {
  std::vector<int> k;
  for (int i = from; i < to; ++i) k.push_back(tiles[i] == kEmptySlot ? -6 : tiles[i] / 10);
  return k;
}

TEST(MahjongHandCalls, SeatWinds) {
  struct { int players, dealer, rotation; int c0, c1, c2, human; } rows[] = {
      {4, 0, 1, 3, 0, 1, 2}, {4, 0, 0, 0, 1, 2, 3}, {4, 2, 3, 3, 0, 1, 2}, {4, -1, -6, 3, 0, 1, 2},
      {3, 0, 0, 0, 1, -9, 2}, {3, 3, 0, 1, 2, -9, 0}, {3, 1, 1, 1, 2, -9, 0},
      {2, 0, 0, 0, -9, -9, 2}, {2, 1, 0, 2, -9, -9, 0}, {2, 0, 1, 2, -9, -9, 0},
  };
  for (auto r : rows) {
    TMahjongState s = mjtest::RulesOnState();
    s.qun_mode = r.players;
    s.tatioya = r.dealer;
    s.ba_mawari = r.rotation;
    s.com_kaze[0] = s.com_kaze[1] = s.com_kaze[2] = -9;
    SetWinds(s);
    EXPECT_EQ(s.com_kaze[0], r.c0) << r.players << " " << r.dealer << " " << r.rotation;
    EXPECT_EQ(s.com_kaze[1], r.c1) << r.players << " " << r.dealer << " " << r.rotation;
    EXPECT_EQ(s.com_kaze[2], r.c2) << r.players << " " << r.dealer << " " << r.rotation;
    EXPECT_EQ(s.my_kaze, r.human) << r.players << " " << r.dealer << " " << r.rotation;
  }
}

TEST(MahjongHandCalls, CallMarksForEveryCallerAndDiscarder) {
  // Rows: caller 0, 1, 2, human; columns: the discarder 0..3. -1: cannot call.
  const int four[4][4] = {{-1, 2, 1, 0}, {0, -1, 2, 1}, {1, 0, -1, 2}, {2, 1, 0, -1}};
  const int three[4][4] = {{-1, 2, -1, 0}, {0, -1, -1, 2}, {-1, -1, -1, -1}, {2, 0, -1, -1}};
  for (int c = 0; c < 4; ++c) {
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(CallMarkOffset(4, c, d), four[c][d]) << c << " " << d;
      EXPECT_EQ(CallMarkOffset(3, c, d), three[c][d]) << c << " " << d;
      const bool two_seated = (c == 0 || c == 3) && (d == 0 || d == 3) && c != d;
      EXPECT_EQ(CallMarkOffset(2, c, d), two_seated ? 1 : -1) << c << " " << d;
    }
  }
  EXPECT_EQ(CallMarkOffset(4, 7, 0), -1);
}

TEST(MahjongHandCalls, PonMovesTheCalledTileOntoTheMarkedSlot) {
  for (int caller : {0, 3}) {
    for (int discarder = 0; discarder < 4; ++discarder) {
      if (caller == discarder) continue;
      TMahjongState s = mjtest::RulesOnState();
      mjtest::SetHand(s, caller, mjtest::ParseHand("m123p45z66s789 chi:s1s2s3"));
      s.last_sute_pl = discarder;
      ASSERT_EQ(DeclarePon(s, caller, 362), 0);
      const THandView h = HandOf(s, caller);
      EXPECT_EQ(Kinds(h.tiles, 3, 6), std::vector<int>({36, 36, 36}));
      const int off = CallMarkOffset(4, caller, discarder);
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(h.flags[3 + j], 4);
        EXPECT_EQ(h.marks[3 + j], j == off ? 1 : 0) << caller << " " << discarder;
      }
      EXPECT_EQ(h.tiles[3 + off], 362);
      EXPECT_EQ(Kinds(h.tiles, 6, 14), std::vector<int>({1, 2, 3, 14, 15, 27, 28, 29}));
      EXPECT_TRUE(std::is_sorted(h.tiles + 6, h.tiles + 14));
    }
  }
  // Not enough tiles of the kind: refused, nothing changed.
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 3, mjtest::ParseHand("m123p456s789z11z3z4"));
  EXPECT_EQ(DeclarePon(s, 3, 360), -1);
  EXPECT_EQ(DeclarePon(s, 3, 600), -1);
  EXPECT_EQ(DeclarePon(s, 9, 310), -1);
  EXPECT_EQ(s.my_pre_te[kDrawnSlot], kEmptySlot);
  EXPECT_EQ(DeclarePon(s, 3, 312), 0);
  EXPECT_EQ(DeclarePon(s, 3, 313), -1);  // slot 13 holds a tile now: a second call is refused
}

TEST(MahjongHandCalls, ChiTakesTheRunAndMarksTheCalledTile) {
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 3, mjtest::ParseHand("m13p456s789z111z55"));
  ASSERT_EQ(DeclareChi(s, 3, 21, 1), 0);  // 2m called into 1-2-3
  const THandView h = HandOf(s, 3);
  EXPECT_EQ(Kinds(h.tiles, 0, 3), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(std::vector<int>(h.flags, h.flags + 3), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(std::vector<int>(h.marks, h.marks + 3), std::vector<int>({0, 1, 0}));
  EXPECT_EQ(Kinds(h.tiles, 3, 14), std::vector<int>({14, 15, 16, 27, 28, 29, 31, 31, 31, 35, 35}));
  EXPECT_EQ(DeclareChi(s, 3, 41, 4), -1);  // no 5m and 6m left
  EXPECT_EQ(DeclareChi(s, 3, 41, 8), -1);  // a run 8-9-10 does not exist
}

TEST(MahjongHandCalls, KongsKeepTheOtherTiles) {
  struct Row {
    const char* hand;
    i32 tile;
    int result;
    std::vector<int> melds;  // kinds of slots 0..5
    std::vector<i32> flags;  // flags of slots 0..5
    std::vector<int> rest;   // kinds of the concealed part, 600 shown as -6
  };
  const std::vector<Row> rows = {
      // Concealed kong from the hand (drawn tile of another kind).
      {"m1111p456s789z11 w:z5", 10, 1, {1, 1, 1, 14, 15, 16}, {-1, -1, -1, 0, 0, 0},
       {14, 15, 16, 27, 28, 29, 31, 31, 35, -6, -6}},
      // Kong on a discard: slot 13 was empty.
      {"m111p456s789z11z5", 12, 0, {1, 1, 1, 14, 15, 16}, {5, 5, 5, 0, 0, 0},
       {14, 15, 16, 27, 28, 29, 31, 31, 35, -6, -6}},
      // A pon extended by the drawn tile.
      {"p456s789z11z5 pon:m1m1m1 w:m1", 13, 0, {1, 1, 1, 14, 15, 16}, {5, 5, 5, 0, 0, 0},
       {14, 15, 16, 27, 28, 29, 31, 31, 35, -6, -6}},
  };
  for (const Row& r : rows) {
    TMahjongState s = mjtest::RulesOnState();
    mjtest::SetHand(s, 3, mjtest::ParseHand(r.hand));
    s.last_sute_pl = 1;
    ASSERT_EQ(DeclareKan(s, 3, r.tile), r.result) << r.hand;
    const THandView h = HandOf(s, 3);
    EXPECT_EQ(Kinds(h.tiles, 0, 3), std::vector<int>(r.melds.begin(), r.melds.begin() + 3)) << r.hand;
    EXPECT_EQ(std::vector<i32>(h.flags, h.flags + 6), r.flags) << r.hand;
    EXPECT_EQ(Kinds(h.tiles, 3, 14), r.rest) << r.hand;
    EXPECT_EQ(s.o_is_kan_cyokugo, 1);
    EXPECT_EQ(s.kan_kazu, 1);
  }
  // A kong from the human on the opposite player's discard marks the middle slot.
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 3, mjtest::ParseHand("m111p456s789z11z5"));
  s.last_sute_pl = 1;
  DeclareKan(s, 3, 12);
  EXPECT_EQ(std::vector<i32>(s.my_naki_flag2, s.my_naki_flag2 + 3), std::vector<i32>({0, 1, 0}));
  // Not four of the kind: refused and nothing changes.
  mjtest::SetHand(s, 3, mjtest::ParseHand("m11p456s789z11z55 w:z5"));
  s.kan_kazu = 0;
  EXPECT_EQ(DeclareKan(s, 3, 10), -1);
  EXPECT_EQ(s.kan_kazu, 0);
}

TEST(MahjongHandCalls, TheFourthKongBlocksOnlyAfterThreeOfTheSamePlayer) {
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 3, mjtest::ParseHand("z5 ankan:m1m1m1m1 ankan:p9p9p9p9 ankan:s1s1s1s1 z77z7 w:z7"));
  s.kan_kazu = 3;
  EXPECT_EQ(DeclareKan(s, 3, 370), 1);
  EXPECT_EQ(s.kan_kazu, -1);
  mjtest::SetHand(s, 0, mjtest::ParseHand("m123p456s789z1z1z1 w:z1"));
  s.kan_kazu = 3;
  EXPECT_EQ(DeclareKan(s, 0, 310), 1);
  EXPECT_EQ(s.kan_kazu, 4);
  s.my_is_reach = 0;
  s.kan_kazu = -1;
  EXPECT_EQ(CheckKan(s, 1), 0);
}

TEST(MahjongHandCalls, ReachAndKongTests) {
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 3, mjtest::ParseHand("m123p456s789z11m45 w:z7"));
  EXPECT_EQ(CheckReach(s), 1);
  EXPECT_EQ(s.reach_sel_stat[13], 1);  // throwing the drawn 7z keeps the 3-6m wait
  EXPECT_EQ(s.reach_sel_stat[0], 0);
  mjtest::SetHand(s, 3, mjtest::ParseHand("m45p456s789z11 pon:z5z5z5 w:z7"));
  EXPECT_EQ(CheckReach(s), 0);  // a pon: no reach even when ready
  EXPECT_EQ(std::count(s.reach_sel_stat, s.reach_sel_stat + 14, 1), 0);

  // Kong tests: the drawn tile makes four; any four in the hand; in reach only without changing waits.
  mjtest::SetHand(s, 3, mjtest::ParseHand("m111p456s789z11m45 w:m1"));
  EXPECT_EQ(CheckKan(s, 0), 1);
  EXPECT_EQ(CheckKan(s, 1), 1);
  s.o_is_haitei = 1;
  EXPECT_EQ(CheckKan(s, 0), 0);
  s.o_is_haitei = 0;
  s.my_is_reach = 1;
  EXPECT_EQ(CheckKan(s, 0), 1);  // waits 3m/6m stay
  mjtest::SetHand(s, 3, mjtest::ParseHand("m1112345678999 w:m1"));
  EXPECT_EQ(CheckKan(s, 0), 0);  // the nine-way wait would shrink
  mjtest::SetHand(s, 3, mjtest::ParseHand("m111p456s789z11m45 w:600"));
  EXPECT_EQ(CheckKan(s, 0), 0);
}

TEST(MahjongHandCalls, FuritenLooksAtOwnDiscardsAgainstTheWaits) {
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, 1, mjtest::ParseHand("m123p456s789z11m45"));
  EXPECT_EQ(CountWaits(s, 1), 2);
  EXPECT_EQ(IsFuriten(s, 1), 0);
  s.com_sute[1][0] = 311;
  s.com_sute[1][1] = 60;
  EXPECT_EQ(IsFuriten(s, 1), 1);
  s.com_sute[1][1] = -1;
  EXPECT_EQ(IsFuriten(s, 1), 0);
  EXPECT_EQ(IsFuriten(s, 4), 0);
}

}  // namespace
}  // namespace quenor
