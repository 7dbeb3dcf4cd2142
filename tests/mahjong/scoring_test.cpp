// Yaku, fu and points of hand-made hands: the engine's edge values, its local yaku, the rules
// where it departs from the common ones, the rule switches and the 2- and 3-player cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mahjong/yaku.h"
#include "mj_test_util.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Scores hand-written tile strings and compares the results with fixed numbers. A row of the case
// table goes through Evaluate, which builds a fresh state, lets an optional setup function change
// flags last, and calls EvaluateHand. The details then come from LastEvaluation, which takes no
// state, so it has to be read before another hand is evaluated. The remaining tests check how a
// result is published into the state, where the limit ranks begin, and that yaku names and ids map
// to one another.
struct TScoreCase {
  const char* what;
  const char* hand;
  int tsumo, seat, reach;
  const char* dora;
  int value, han, fu;          // han/fu -1: not checked
  std::vector<int> yaku;       // empty: not checked
  void (*setup)(TMahjongState&) = nullptr;
};

// In the case with 2233445m and a winning 5m, the hand reads as 22m with 345m twice, which has no
// yaku once open all-simples is refused, or as 55m with 234m twice, which matches the 234 runs of
// the other suits. The expected 1 han shows that the second reading is found.
void KuitanOff(TMahjongState& s) { s.kuitan = 0; }
void OneShot(TMahjongState& s) { s.my_reach_cyokugo = 1; }
void FirstDraw(TMahjongState& s) { s.o_is_tenho = 1; }
// Together with the reach, self-draw and dora of the case, these flags bring the hand to 11 han:
// the seven named entries give 1+1+1+2+1+1+1 = 8, and the eighth holds the remaining 3.
void NineYaku(TMahjongState& s) {
  s.my_reach_cyokugo = 1;
  s.o_is_haitei = 1;
}
// Its case uses the same hand with a red 5p as the one of FourPlayersNoRules, so the step from 1
// han (10) to 2 han (20) comes from the player count.
void TwoPlayersNoRules(TMahjongState& s) {
  s.qun_mode = 2;
  s.con_en = 0;
  s.akau = 0;
}
void FourPlayersNoRules(TMahjongState& s) {
  s.con_en = 0;
  s.akau = 0;
}
// A 9m indicator makes the 111m triplet three dora, which with reach gives 4 han. A 1m indicator
// does not point at 9m, so the 999m triplet adds nothing and reach alone counts.
void ThreePlayers(TMahjongState& s) { s.qun_mode = 3; }

int Evaluate(const TScoreCase& c, TMahjongState& s) {
  s = mjtest::RulesOnState();
  const auto h = mjtest::ParseHand(c.hand);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and Evaluate returns
  // an int.
  EXPECT_TRUE(h.ok) << c.hand;
  mjtest::SetHand(s, kHumanPlayer, h);
  s.my_kaze = c.seat;
  s.ba_kaze = 0;
  s.my_is_reach = c.reach;
  s.o_is_tumo = c.tsumo;
  const auto dora = mjtest::ParseTileList(c.dora);
  std::copy(dora.begin(), dora.end(), s.dora);
  if (c.setup) c.setup(s);
  return EvaluateHand(s, kHumanPlayer);
}

TEST(MahjongScoring, HandMadeHands) {
  // Values are in hundreds of points. A non-dealer's 1 han 30 fu is 30 x 8 x 4 = 960, rounded up
  // to 1000, so 10; 4 han 40 fu would be 10240 and is held at 80. A self-draw is rounded as one
  // sum: 20 x 16 x 4 = 1280 gives 13. A single limit counts 100 han and 320; the stacked case
  // reaches 500 han but stays at 960.
  const std::vector<TScoreCase> cases = {
      // The engine's edge values.
      {"1 han 30 fu non-dealer ron is 1000", "m234p456s789m55m67 w:m8", 0, 1, 0, "", 10, 1, 30, {kYakuPinfu}},
      {"4 han 30 fu non-dealer", "m234m234p456m55m67 w:m8", 0, 1, 1, "", 77, 4, 30,
       {kYakuReach, kYakuPinfu, kYakuIipeikou, kYakuTanyao}},
      {"4 han 30 fu dealer", "m234m234p456m55m67 w:m8", 0, 0, 1, "", 116, 4, 30, {}},
      {"4 han 40 fu reaches the limit", "m234m234p456m55m68 w:m7", 0, 1, 1, "p3", 80, 4, 40, {}},
      {"all-runs self-draw is 20 fu", "m123p456s678m55m67 w:m8", 1, 1, 0, "", 13, 2, 20, {kYakuPinfu, kYakuTsumo}},
      {"open 1 han at 20 fu scores 30 fu", "m234m55p678m67 chi:s2s3s4 w:m8", 0, 1, 0, "", 10, 1, 30, {kYakuTanyao}},
      {"dora alone never win", "m123p456s78m55 chi:s1s2s3 w:s9", 0, 1, 0, "m4", 0, -1, -1, {}},
      {"honours seven pairs: only the limit", "z1z1z2z2z3z3z4z4z5z5z6z6z7 w:z7", 0, 1, 1, "z6", 320, 100, 25,
       {kYakuTsuuiisou}},
      {"two-suit-runs double twin beats seven pairs", "m112233p445566s7 w:s7", 0, 1, 0, "", 52, 3, 40,
       {kYakuRyanpeikou}},
      {"nine yaku: the eighth entry gathers the rest", "m223344p23466s23 w:s4", 1, 1, 1, "p5", 240, 11, -1,
       {kYakuReach, kYakuIppatsu, kYakuPinfu, kYakuSanshoku, kYakuIipeikou, kYakuTanyao, kYakuHaitei, kYakuOther},
       NineYaku},
      {"stacked limits: big winds, honours, four concealed triplets on a pair wait",
       "z1z1z1z2z2z2z3z3z3z4z4z4z5 w:z5", 0, 1, 0, "", 960, 500, -1,
       {kYakuTsuuiisou, kYakuSuuankouTanki, kYakuDaisuushii}},
      // Local yaku.
      {"four consecutive triplets", "m333444555p1 pon:m2m2m2 w:p1", 0, 1, 0, "", 320, 100, -1, {kYakuSuurenkou}},
      {"characters summing to 100", "m777888999m66m78 w:m9", 0, 1, 0, "", 320, 100, -1, {kYakuHyakumangoku}},
      {"first-turn ron of a non-dealer", "m234p456s789m55m67 w:m8", 0, 1, 0, "", 320, 100, -1, {kYakuRenho},
       FirstDraw},
      {"dots pairs 2 to 8", "p2233445566778 w:p8", 0, 1, 0, "", 320, 100, -1, {kYakuDaisharin}},
      // Where the engine departs from the common rules (the common result in brackets).
      {"D1 open 2 han at 20 fu stays 20 fu [2000]", "m23m567s88 chi:p2p3p4 chi:s2s3s4 w:m4", 0, 1, 0, "", 13, 2,
       20, {kYakuSanshoku, kYakuTanyao}},
      {"D2 a wait on two pairs earns wait fu [1300]", "m111m55p234p88s567 w:m5", 0, 1, 1, "", 16, 1, 50,
       {kYakuReach}},
      {"D3 the edge test sees the called chow [1000]", "m45z6z6 chi:m1m2m3 pon:z7z7z7 pon:p9p9p9 w:m3", 0, 1, 0, "",
       13, 1, 40, {kYakuChun}},
      {"D5+D9 three of a kind reads as a triplet, so 111222333 also makes three consecutive triplets", "m111222333p456s7 w:s7", 0, 1, 0, "", 80, 4, 50,
       {kYakuSanrenkou, kYakuSanankou}},
      {"D5 three consecutive triplets on the third [1300]", "m11122233p456s77 w:m3", 0, 1, 0, "", 32, 2, 50,
       {kYakuSanrenkou}},
      {"a reading without yaku does not hide a later one", "m2233445 chi:p2p3p4 chi:s2s3s4 w:m5", 0, 1, 0, "", 10,
       1, 30, {kYakuSanshoku}, KuitanOff},
      // Rule switches and player counts.
      {"open all-simples refused with the rule off", "m234m55p678m67 chi:s2s3s4 w:m8", 0, 1, 0, "", 0, -1, -1, {},
       KuitanOff},
      {"one-shot after reach", "m234p456s789m55m67 w:m8", 0, 1, 1, "", 39, 3, 30,
       {kYakuReach, kYakuIppatsu, kYakuPinfu}, OneShot},
      {"red fives count in the 2-player game without the rule settings", "m234m55p678p4p0 chi:s2s3s4 w:p6", 0, 1, 0,
       "", 20, 2, 30, {}, TwoPlayersNoRules},
      {"red fives do not count in the 4-player game without them", "m234m55p678p4p0 chi:s2s3s4 w:p6", 0, 1, 0, "",
       10, 1, 30, {}, FourPlayersNoRules},
      {"3 players: an indicator 9m points at 1m", "m111p234s789p66p78 w:p9", 0, 1, 1, "m9", 80, 4, 40, {},
       ThreePlayers},
      {"D12 3 players: an indicator 1m points at the absent 2m", "m999p234s789p66p78 w:p9", 0, 1, 1, "m1", 13, 1, 40,
       {}, ThreePlayers},
  };
  for (const TScoreCase& c : cases) {
    TMahjongState s;
    const int value = Evaluate(c, s);
    const TEvaluation& e = LastEvaluation();
    EXPECT_EQ(value, c.value) << c.what;
    if (c.han >= 0) {
      EXPECT_EQ(e.han, c.han) << c.what;
    }
    if (c.fu >= 0) {
      EXPECT_EQ(e.fu, c.fu) << c.what;
    }
    if (!c.yaku.empty()) {
      std::vector<int> got;
      // Unused entries carry a negative id. The rest is compared by position, so a case has to
      // list its yaku in the engine's order.
      for (const auto& y : e.yaku)
        if (y.id >= 0) got.push_back(y.id);
      EXPECT_EQ(got, c.yaku) << c.what;
    }
    if (::testing::Test::HasFailure()) {
      std::string got;
      for (const auto& y : e.yaku) got += std::to_string(y.id) + ":" + std::to_string(y.han) + " ";
      ADD_FAILURE() << c.what << " gave " << got;
    }
  }
}

TEST(MahjongScoring, PublishWritesEightEntriesWithoutAnEndMarkPastThem) {
  TMahjongState s = mjtest::RulesOnState();
  mjtest::SetHand(s, kHumanPlayer, mjtest::ParseHand("m223344p23466s23 w:s4"));
  s.my_kaze = 1;
  s.my_is_reach = 1;
  s.my_reach_cyokugo = 1;
  s.o_is_haitei = 1;
  s.o_is_tumo = 1;
  // Tile 150 is kind 15 (the number divided by 10), the 5p indicator, so the 66p pair counts as
  // two dora.
  s.dora[0] = 150;
  ASSERT_EQ(EvaluateHand(s, kHumanPlayer), 240);
  PublishYaku(s);
  const int ids[8] = {39, 40, 37, 31, 38, 36, 34, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.yaku_no[i], ids[i]);
  EXPECT_EQ(s.yaku_han[7], 3);  // self-draw 1 + two dora
  EXPECT_EQ(s.yaku_han_total, 11);
  EXPECT_EQ(s.yaku_score, 240);
  // A non-dealer's self-draw is split between the payers: 120 from the dealer and 60 from each of
  // the others, 120 + 60 + 60 = 240.
  EXPECT_EQ(s.yaku_score_oya, 120);
  EXPECT_EQ(s.yaku_score_ko, 60);
  EXPECT_EQ(s.yaku_man_total, 4);
  EXPECT_EQ(s.yaku_is_tumo, 1);

  // A shorter list ends with -1 right after its last entry.
  mjtest::SetHand(s, kHumanPlayer, mjtest::ParseHand("m234p456s789m55m67 w:m8"));
  s.my_is_reach = 0;
  s.o_is_haitei = 0;
  s.o_is_tumo = 0;
  s.dora[0] = -1;
  ASSERT_EQ(EvaluateHand(s, kHumanPlayer), 10);
  PublishYaku(s);
  EXPECT_EQ(s.yaku_no[0], kYakuPinfu);
  // Entry 1 held 40 after the first publish, so the end mark has to overwrite an old id here.
  EXPECT_EQ(s.yaku_no[1], -1);
  EXPECT_EQ(s.yaku_man_total, 0);
}

TEST(MahjongScoring, LimitRanks) {
  // A dealer's limits are one and a half times as high, so 120 is rank 2 for a non-dealer but rank
  // 1 for a dealer. 78 lies just under the first limit.
  struct { int value; bool dealer; int rank; } rows[] = {
      {10, false, 0}, {78, false, 0}, {80, false, 1}, {120, false, 2}, {160, false, 3}, {240, false, 4},
      {320, false, 5}, {640, false, 6}, {960, false, 7}, {120, true, 1}, {480, true, 5}, {1440, true, 7},
  };
  for (auto r : rows) EXPECT_EQ(LimitRank(r.value, r.dealer), r.rank) << r.value;
}

TEST(MahjongScoring, YakuNamesAreTheEngineTexts) {
  EXPECT_STREQ(YakuName(0), SJ("その他"));
  EXPECT_STREQ(YakuName(15), SJ("四暗刻単騎"));
  EXPECT_STREQ(YakuName(54), SJ("ドラ３"));
  EXPECT_STREQ(YakuName(62), SJ("役牌"));
  EXPECT_STREQ(YakuName(63), "");
  // The round trip holds only while no two ids share a name. Id 0 is also the answer for an
  // unknown text.
  for (int i = 0; i < kYakuCount; ++i) EXPECT_EQ(YakuIdOfName(YakuName(i)), i);
  EXPECT_EQ(YakuIdOfName("unknown"), 0);
}

}  // namespace
}  // namespace quenor
