// Complete shapes, waits and decompositions of the engine's greedy reading.
#include <gtest/gtest.h>

#include <vector>

#include "mahjong/analysis.h"
#include "mj_test_util.h"

namespace quenor {
namespace {

int Shape(const char* hand) {
  const auto h = mjtest::ParseHand(hand);
  EXPECT_TRUE(h.ok) << hand;
  return CheckCompleteShape({h.tiles, h.flags});
}

std::vector<int> Waits(const char* hand) {
  const auto h = mjtest::ParseHand(hand);
  EXPECT_TRUE(h.ok) << hand;
  FindWaits({h.tiles, h.flags});
  std::vector<int> out;
  for (const i32* w = GetWaitsList(); *w != -1; ++w) out.push_back(*w);
  return out;
}

TEST(MahjongAnalysis, CompleteShapes) {
  struct { const char* hand; int shape; } rows[] = {
      {"m19p19s19z1234567 w:z7", 3},
      {"m19p19s19z1234567 w:m1", 3},
      {"p2233445566778 w:p8", 2},            // seven pairs is answered before the standard shape
      {"m1111p2233s4455 w:s6", 0},           // four of a kind are not two pairs
      {"m1111p2233s4455z1 w:z1", 0},
      {"m123p456s789z1111 w:m1", 0},         // four of an honour fails the standard shape
      {"m123p456s789z111m5 w:m5", 1},
      {"m12 chi:m3m4m5 pon:z5z5z5 kan:s9s9s9s9 s88 w:m3", 1},
      {"m12 chi:m3m4m5 pon:z5z5z5 kan:s9s9s9s9 s88 w:m4", 0},
      {"m89p123s123z11m12 w:m3", 0},         // runs never cross a suit
      {"s1112345678999 w:s5", 1},
  };
  for (auto r : rows) EXPECT_EQ(Shape(r.hand), r.shape) << r.hand;
}

TEST(MahjongAnalysis, EmptySlotEndsTheCount) {
  auto h = mjtest::ParseHand("m123p456s789z111m5 w:m5");
  ASSERT_EQ(CheckCompleteShape({h.tiles, h.flags}), 1);
  h.tiles[4] = kEmptySlot;  // everything after it is ignored
  EXPECT_EQ(CheckCompleteShape({h.tiles, h.flags}), 0);
  EXPECT_EQ(GetKindCounts()[5], 1);
  EXPECT_EQ(GetKindCounts()[14], 0);
}

TEST(MahjongAnalysis, Waits) {
  struct { const char* hand; std::vector<int> waits; } rows[] = {
      {"m1112345678999", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"m19p19s19z1234566", {37}},
      {"m19p19s19z1234567", {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37}},
      {"m1111p234567s789", {}},              // no wait on a fifth tile
      {"m123p456s789z11m45", {3, 6}},
      {"m2233445566778", {2, 5, 8}},
      {"m13 chi:p1p2p3 pon:z1z1z1 kan:s5s5s5s5 z77", {2}},
      {"z1", {31}},
  };
  for (const auto& r : rows) EXPECT_EQ(Waits(r.hand), r.waits) << r.hand;
}

TEST(MahjongAnalysis, DecompositionsFollowTheGreedyReadingPerPair) {
  // Three standard readings of the seven pairs shape (pairs 2, 5 and 8 of the dots): the record
  // of the seven pairs shape is added only when fewer than three standard readings exist.
  auto h = mjtest::ParseHand("p2233445566778 w:p8");
  ASSERT_EQ(CheckCompleteShape({h.tiles, h.flags}), 2);
  ASSERT_EQ(BuildDecompositions({h.tiles, h.flags}), 3);
  const TDecomposition* d = GetDecompositions();
  EXPECT_EQ(d[0].pair_kind, 12);
  EXPECT_EQ(d[1].pair_kind, 15);
  EXPECT_EQ(d[2].pair_kind, 18);
  EXPECT_EQ(d[3].shape, -1);

  // 111222333 reads as three triplets; m11 as the pair leaves 222333 as two triplets as well.
  h = mjtest::ParseHand("m111222333p456s7 w:s7");
  ASSERT_EQ(CheckCompleteShape({h.tiles, h.flags}), 1);
  ASSERT_EQ(BuildDecompositions({h.tiles, h.flags}), 1);
  EXPECT_EQ(d[0].pair_kind, 27);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[0].set_kind[i], 1 + i);
    EXPECT_EQ(d[0].set_shape[i], 0);
    EXPECT_EQ(d[0].set_fu[i], i == 0 ? 8 : 4);
  }

  // Called melds: ordinals, base fu of a pon, a called and a concealed kong.
  h = mjtest::ParseHand("m45 pon:z5z5z5 kan:s2s2s2s2 ankan:m9m9m9m9 z77 w:m3");
  ASSERT_EQ(CheckCompleteShape({h.tiles, h.flags}), 1);
  ASSERT_EQ(BuildDecompositions({h.tiles, h.flags}), 1);
  EXPECT_EQ(d[0].set_call[0], 1);
  EXPECT_EQ(d[0].set_fu[0], 4);
  EXPECT_EQ(d[0].set_call[1], 2);
  EXPECT_EQ(d[0].set_fu[1], 8);
  EXPECT_EQ(d[0].set_call[2], -2);
  EXPECT_EQ(d[0].set_fu[2], 32);
  EXPECT_EQ(d[0].set_shape[3], 1);
  EXPECT_EQ(d[0].set_kind[3], 3);

  // Seven pairs and thirteen orphans records.
  h = mjtest::ParseHand("m1133p5577s22z33 w:z4");
  EXPECT_EQ(CheckCompleteShape({h.tiles, h.flags}), 0);
  h = mjtest::ParseHand("m1133p5577s22z33z4 w:z4");
  ASSERT_EQ(CheckCompleteShape({h.tiles, h.flags}), 2);
  ASSERT_EQ(BuildDecompositions({h.tiles, h.flags}), 1);
  EXPECT_EQ(d[0].shape, 1);
  h = mjtest::ParseHand("m19p19s19z1234567 w:z7");
  ASSERT_EQ(BuildDecompositions({h.tiles, h.flags}), 1);
  EXPECT_EQ(d[0].shape, 2);
}

}  // namespace
}  // namespace quenor
