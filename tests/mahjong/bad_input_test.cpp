// Hands, flags, lists and arguments full of values scripts should never hold: every operation
// stays inside its tables (the sanitizers watch) and answers within its range.
#include <gtest/gtest.h>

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

// Draws from EngineRand, so the EngineSrand(seed) at the top of each round makes a failing seed
// repeatable. The table mixes small valid-looking numbers with neighbours such as 379/380 and
// 399/400 and both ends of the int range.
i32 Junk() {
  static const i32 values[] = {-1, 0, 5, 9, 10, 99, 150, 151, 299, 300, 379, 380, 399, 400, 600, 601, -600,
                               2147483647, -2147483647 - 1, 35, 36, 4, -2, 1, 2, 3, 5};
  return values[EngineRand() % (sizeof values / sizeof values[0])];
}

// Overwrites the state as one flat run of i32 words, so fields added later are scrambled too
// without a change here.
void Scramble(TMahjongState& s) {
  i32* words = reinterpret_cast<i32*>(&s);
  for (size_t i = 0; i < sizeof s / sizeof(i32); ++i) words[i] = Junk();
}

TEST(MahjongBadInput, EveryOperationSurvivesScrambledState) {
  for (u32 seed = 1; seed <= 300; ++seed) {
    EngineSrand(seed);
    TMahjongState s;
    Scramble(s);
    // Seeds cycle p through 0..3, the three computers and the human at 3, so both hand layouts get
    // scrambled.
    const int p = static_cast<int>(seed % 4);
    const THandView h = HandOf(s, p);
    FindWaits({h.tiles, h.flags});
    EXPECT_GE(EvaluateHand(s, p), 0);
    PublishYaku(s);
    EXPECT_GE(s.yaku_man_total, 0);
    EXPECT_LE(s.yaku_man_total, 7);
    SetWinds(s);
    EXPECT_TRUE(CheckReach(s) == 0 || CheckReach(s) == 1);
    CheckKan(s, 0);
    CheckKan(s, 1);
    DeclareKan(s, p, Junk());
    DeclarePon(s, p, Junk());
    DeclareChi(s, p, Junk(), Junk());
    IsFuriten(s, p);
    CountWaits(s, p);
    // The wall is built with a player count of 2 to 4 (seed 1 gives 3), so the calls below work on
    // a wall really built while their arguments stay junk.
    s.qun_mode = 2 + static_cast<int>(seed % 3);
    BuildWall(s);
    for (int i = 0; i < 5; ++i) {
      DrawFromWall();
      ReturnToWall(Junk());
      TakeKindFromWall(Junk());
      TakeKindUnreserved(Junk());
      ReserveKind(Junk());
    }
    HumanDraw(s);
    AddDora(s);
    PlanComHands(s, static_cast<int>(Junk()));
    const int c = static_cast<int>(seed % 3);
    LoadComHand(s, c);
    ComDraw(s, c);
    const int slot = ComDiscardSlot(s, c);
    // The answer indexes a hand of 14 slots, so it must lie in 0..13 even for a scrambled hand.
    EXPECT_TRUE(slot >= 0 && slot <= 13);
    ComTakeTenpaiHand(s, c, Junk());
    ComTakeEndHand(s, c);
    s.last_sute = Junk();
    s.last_sute_pl = Junk();
    TryComPon(s, c);
    TryComChi(s, c);
    ExhaustiveDraw(s);
    MoveTargetMeld(s, c, Junk(), Junk());
  }
}

}  // namespace
}  // namespace quenor
