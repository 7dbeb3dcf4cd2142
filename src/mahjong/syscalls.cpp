// Bodies of the mahjong system calls: argument checks, then the hand, scoring and wall operations.
#include "mahjong/syscalls.h"

#include <algorithm>

#include "mahjong/bridge.h"
#include "mahjong/computers.h"
#include "mahjong/hand_calls.h"
#include "mahjong/planner.h"
#include "mahjong/wall.h"
#include "mahjong/yaku.h"

namespace quenor {
namespace {

// Adapts script calls to the hand, scoring, wall and computer-player operations on one shared
// state record. The kCalls table ties a key and name to an argument count, a bridged flag and a
// body. RunMahjongCall copies the arguments into a zero-filled array of four, so a body can index
// its arguments without checking how many came. For a bridged call it also loads the script
// variables into the state before the body and stores them afterwards. Bodies that check a player,
// computer or tile report a bad one and return a neutral value instead of running the operation.
TMahjongState& S() { return MahjongState(); }

// Reports a bad number under the script's name for the call; the callers then return 0 and leave
// the hand alone.
bool CheckPlayer(const char* call, i32 p) {
  if (IsPlayerNumber(p)) return true;
  ReportMahjongError(call, "player out of range", p);
  return false;
}

// Reads the host setting, not the state, so the call needs no bridging. The result stays within
// 0..4, and is 0 when no host is installed.
i32 GetNanidoCall(const i32*) {
  TMahjongHost* h = GetMahjongHost();
  return h ? std::clamp(h->Nanido(), 0, 4) : 0;
}
i32 GetGameSpeedCall(const i32*) {
  TMahjongHost* h = GetMahjongHost();
  return h ? std::clamp(h->GameSpeed(), 0, 3) : 0;
}
i32 PublishYakuCall(const i32*) {
  PublishYaku(S());
  return 0;
}
i32 SetWindsCall(const i32*) {
  SetWinds(S());
  return 0;
}
i32 SortHandCall(const i32* a) {
  if (!CheckPlayer("mahjong_sort_hand", a[0])) return 0;
  const THandView h = HandOf(S(), a[0]);
  SortConcealed(h.tiles, h.flags);
  return 0;
}
i32 DealMyHandCall(const i32*) {
  TMahjongState& s = S();
  for (int i = 0; i < kDrawnSlot; ++i) s.my_pre_te[i] = DrawFromWall();
  // Slots 0..12 hold the deal. The drawn slot is emptied explicitly, or a tile left there from an
  // earlier hand would remain as a fourteenth.
  s.my_pre_te[kDrawnSlot] = kEmptySlot;
  SortConcealed(s.my_pre_te, s.my_naki_flag);
  return 0;
}
i32 CheckReachCall(const i32*) { return CheckReach(S()); }
i32 CheckKanCall(const i32* a) { return CheckKan(S(), a[0]); }
// Reduces the score to a yes or no: a non-zero evaluation gives 1.
i32 CheckWinCall(const i32*) { return EvaluateHand(S(), kHumanPlayer) != 0 ? 1 : 0; }
i32 HandScoreCall(const i32* a) {
  if (!CheckPlayer("mahjong_hand_score", a[0])) return 0;
  return EvaluateHand(S(), a[0]);
}
i32 KanCall(const i32* a) {
  if (!CheckPlayer("mahjong_kan", a[0])) return 0;
  // Three outcomes: a negative result is reported and answered with 0, zero is answered with 0
  // without a report, and a positive one gives 1.
  const int r = DeclareKan(S(), a[0], a[1]);
  if (r < 0) ReportMahjongError("mahjong_kan", "no kong of this tile in the hand", a[1]);
  return r > 0 ? 1 : 0;
}
// The script gets 0 whether or not the meld was made; a success shows in the variables stored
// after the call.
i32 PonCall(const i32* a) {
  if (!CheckPlayer("mahjong_pon", a[0])) return 0;
  if (DeclarePon(S(), a[0], a[1]) < 0) ReportMahjongError("mahjong_pon", "no pon of this tile in the hand", a[1]);
  return 0;
}
i32 ChiCall(const i32* a) {
  if (!CheckPlayer("mahjong_chi", a[0])) return 0;
  if (DeclareChi(S(), a[0], a[1], a[2]) < 0) ReportMahjongError("mahjong_chi", "no chow of this tile in the hand", a[1]);
  return 0;
}
i32 FuritenCall(const i32* a) {
  if (!CheckPlayer("mahjong_check_furiten", a[0])) return 0;
  return IsFuriten(S(), a[0]);
}
i32 CountWaitsCall(const i32* a) {
  if (!CheckPlayer("mahjong_count_waits", a[0])) return 0;
  return CountWaits(S(), a[0]);
}
i32 BuildWallCall(const i32*) {
  // BuildWall tests the player count before it clears anything, so after this report the previous
  // wall is still in place.
  if (!BuildWall(S())) ReportMahjongError("mahjong_build_wall", "player count must be 2, 3 or 4", S().qun_mode);
  return 0;
}
i32 DrawCall(const i32*) { return DrawFromWall(); }
i32 MyDrawCall(const i32*) { return HumanDraw(S()); }
// kListEnd has two causes here: an invalid kind, which is reported, and a valid kind with no tile
// left in the wall, which is not.
i32 TakeKindCall(const i32* a) {
  if (!IsValidKind(a[0])) {
    ReportMahjongError("mahjong_take_kind", "not a tile kind", a[0]);
    return kListEnd;
  }
  return TakeKindFromWall(a[0]);
}
i32 ReturnTileCall(const i32* a) {
  if (!IsTile(a[0])) {
    ReportMahjongError("mahjong_return_tile", "not a tile", a[0]);
    return 0;
  }
  // ReturnToWall can still refuse a real tile, for instance one that was not drawn; its result is
  // dropped and the script gets 0 either way.
  ReturnToWall(a[0]);
  return 0;
}
i32 AddDoraCall(const i32*) {
  AddDora(S());
  return 0;
}

// One seat belongs to the human, so the limit is one below the player count: with three players,
// computers 0 and 1 pass and 2 is reported. The count comes from the state, so the script
// variables must be loaded first.
bool CheckComputer(const char* call, i32 c) {
  if (IsComputerNumber(c) && c < PlayerCount(S()) - 1) return true;
  ReportMahjongError(call, "computer out of range", c);
  return false;
}
i32 PlanComHandsCall(const i32*) {
  TMahjongHost* h = GetMahjongHost();
  // Planning falls back to level 1 without a host, unlike get_nanido, which answers 0 then.
  PlanComHands(S(), h ? h->Nanido() : 1);
  return 0;
}
i32 ComDrawCall(const i32* a) { return CheckComputer("mahjong_com_draw", a[0]) ? ComDraw(S(), a[0]) : kListEnd; }
// A rejected computer number yields the drawn slot, 13, which is still a valid index into a hand
// of 14 slots.
i32 ComDiscardSlotCall(const i32* a) {
  return CheckComputer("mahjong_com_discard_slot", a[0]) ? ComDiscardSlot(S(), a[0]) : kDrawnSlot;
}
i32 ComTakeTenpaiHandCall(const i32* a) {
  return CheckComputer("mahjong_com_take_tenpai_hand", a[0]) ? ComTakeTenpaiHand(S(), a[0], a[1]) : 0;
}
i32 ComTakeEndHandCall(const i32* a) {
  return CheckComputer("mahjong_com_take_end_hand", a[0]) ? ComTakeEndHand(S(), a[0]) : 0;
}
i32 ComLoadEndHandCall(const i32* a) {
  if (CheckComputer("mahjong_com_load_end_hand", a[0])) LoadComHand(S(), a[0]);
  return 0;
}
i32 ComTryPonCall(const i32* a) { return CheckComputer("mahjong_com_try_pon", a[0]) ? TryComPon(S(), a[0]) : 0; }
i32 ComTryChiCall(const i32* a) { return CheckComputer("mahjong_com_try_chi", a[0]) ? TryComChi(S(), a[0]) : 0; }
i32 ExhaustiveDrawCall(const i32*) { return ExhaustiveDraw(S()); }

// The position of an entry matters: the VM side binds entry i to its handler number i. The
// argument count must cover the highest index the body reads, because later arguments are not
// copied and read as 0. The two unbridged calls use host settings alone.
const TMahjongCall kCalls[] = {
    {0x0692314A, "get_nanido", 0, false, GetNanidoCall},
    {0x140C298E, "get_gamespeed", 0, false, GetGameSpeedCall},
    {0xE316A8F2, "mahjong_publish_yaku", 0, true, PublishYakuCall},
    {0x1F5A14D4, "mahjong_set_winds", 0, true, SetWindsCall},
    {0xEBB5886C, "mahjong_sort_hand", 1, true, SortHandCall},
    {0xF5E5BE93, "mahjong_deal_my_hand", 0, true, DealMyHandCall},
    {0x2C18D5A9, "mahjong_check_reach", 0, true, CheckReachCall},
    {0xB758AC4E, "mahjong_check_kan", 1, true, CheckKanCall},
    {0x5C9761C5, "mahjong_check_win", 0, true, CheckWinCall},
    {0xAEFC64DA, "mahjong_hand_score", 1, true, HandScoreCall},
    {0x850EECF4, "mahjong_kan", 2, true, KanCall},
    {0xD481E1A2, "mahjong_pon", 2, true, PonCall},
    {0xE5A2CE14, "mahjong_chi", 3, true, ChiCall},
    {0x6DDEB30E, "mahjong_check_furiten", 1, true, FuritenCall},
    {0x23D5D11D, "mahjong_count_waits", 1, true, CountWaitsCall},
    {0xFAF17B1C, "mahjong_build_wall", 0, true, BuildWallCall},
    {0x62442EC6, "mahjong_draw", 0, true, DrawCall},
    {0xD583668C, "mahjong_my_draw", 0, true, MyDrawCall},
    {0x1CD5BCA8, "mahjong_take_kind", 1, true, TakeKindCall},
    {0xDA60F137, "mahjong_return_tile", 1, true, ReturnTileCall},
    {0x2E99E98C, "mahjong_add_dora", 0, true, AddDoraCall},
    {0x269BDA78, "mahjong_plan_com_hands", 0, true, PlanComHandsCall},
    {0xF0FD9886, "mahjong_com_draw", 1, true, ComDrawCall},
    {0x45E32EA6, "mahjong_com_discard_slot", 1, true, ComDiscardSlotCall},
    {0xBEF4EDFA, "mahjong_com_take_tenpai_hand", 2, true, ComTakeTenpaiHandCall},
    {0x0D36E2A7, "mahjong_com_take_end_hand", 1, true, ComTakeEndHandCall},
    {0xBB9D7A7F, "mahjong_com_load_end_hand", 1, true, ComLoadEndHandCall},
    {0xCA5C98F2, "mahjong_com_try_pon", 1, true, ComTryPonCall},
    {0xFB7FB744, "mahjong_com_try_chi", 1, true, ComTryChiCall},
    {0x50CD2DCA, "mahjong_exhaustive_draw", 0, true, ExhaustiveDrawCall},
};
constexpr int kCallCount = static_cast<int>(sizeof kCalls / sizeof kCalls[0]);

}  // namespace

const TMahjongCall* MahjongCalls(int* count) {
  if (count) *count = kCallCount;
  return kCalls;
}

// Linear search by key; an unknown key gives null, which the caller must test.
const TMahjongCall* FindMahjongCall(u32 key) {
  for (const TMahjongCall& c : kCalls)
    if (c.key == key) return &c;
  return nullptr;
}

i32 RunMahjongCall(const TMahjongCall& call, const i32* args, int argc) {
  i32 a[4] = {};
  if (argc < call.argc) ReportMahjongError(call.name, "too few arguments", argc);
  // The limit of 4 protects the local array should an entry declare more. A mahjong_chi call with
  // one argument runs with that value followed by zeros, after the report above. A null argument
  // pointer also reads as zeros.
  for (int i = 0; i < call.argc && i < 4; ++i) a[i] = (args && i < argc) ? args[i] : 0;
  if (!call.bridged) return call.body(a);
  // Loading comes first because the script may have changed its variables since the last call. The
  // store below runs even when the body rejected its arguments.
  LoadMahjongVars(S());
  const i32 r = call.body(a);
  StoreMahjongVars(S());
  return r;
}

}  // namespace quenor
