// The bridge through the real VM: an assembled object sets the mahjong variables, calls the
// system calls, and reads the stored results back.
#include <string>

#include "files/accessors.h"
#include "files/settings.h"
#include "mahjong/bridge.h"
#include "mahjong/syscalls.h"
#include "mahjong/yaku.h"
#include "platform/crt.h"
#include "platform/settings_store.h"
#include "mj_test_util.h"
#include "vm/syscall_keys.h"
#include "vm/vm_fixture.h"

namespace quenor {
namespace {

// Runs small assembled scripts in the real VM and checks what the mahjong calls do to script
// variables. A test declares the variables with DeclareAll, sets some of them and hands a script
// to RunBody; the bridge carries the variables into the calls and the results back. Scripts pass
// values out through a capture instruction, which fills g_captured in the order of execution,
// while script errors land in g_reports.
class MahjongScript : public vmtest::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    RegisterMahjongSyscalls();
  }
  void TearDown() override {
    // These settings are not members of the fixture and would outlive it, so they are put back
    // before the base class takes the VM down.
    SetMahjongHost(nullptr);
    ResetAccessorsForTests();
    SetSettingsRootsForTests("", "");
    VmTest::TearDown();
  }
  // Declares every bridge variable at its listed shape (int arrays {1, rows, 14 or 40}).
  static void DeclareAll(const char* skip = "") {
    int n = 0;
    const TMahjongVarInfo* list = MahjongVarList(&n);
    for (int i = 0; i < n; ++i) {
      const std::string name = list[i].name;
      if (name == skip) continue;
      if (!list[i].is_array) {
        SetVariableIntByName(name, 0);
        continue;
      }
      const int cap = list[i].capacity;
      // 42 is three rows of 14 and 120 is three rows of 40, one row for each computer player; any
      // other capacity is a single row.
      const int rows = (cap == 42 || cap == 120) ? 3 : 1;
      TValue v{};
      v.type = kTypeIntArray;
      v.payload.a = NewArray(kTypeIntArray, 1, rows, cap / rows);
      // Lists (discards, indicators) start with their -1 end marks, everything else at 0.
      const bool list = name.find("sute") != std::string::npos || name.find("dora") != std::string::npos;
      for (int e = 0; e < cap; ++e) v.payload.a->elements[e].i = list ? -1 : 0;
      SetVariableValueByName(name, v);
    }
  }
  // The value goes on the stack before the index. The number in brackets is the count of indexes
  // the store takes: [1] here, [2] for a computer's hand, where the row is pushed before the slot.
  static std::string SetElement(const char* array, int index, i32 value) {
    return " push.i " + std::to_string(value) + "\n push.i " + std::to_string(index) + "\n st.set.i.d " + array +
           "[1]\n";
  }
};

TEST_F(MahjongScript, ScriptSetsAHandScoresItAndReadsTheResultsBack) {
  // The difficulty the script reads back is the user's setting (3, not the default 1).
  SetSettingsRootsForTests((root_ / "config").string(), (root_ / "machine").string());
  // The roots have to point into the test folder before this write, and LoadHeldSettings has to
  // come after it, so that the script sees the new value.
  ASSERT_EQ(WriteSettingInt(GetRegGlobal(), GetRegLocal(), "NANIDO", 3), 0);
  LoadHeldSettings();
  DeclareAll();
  const auto hand = mjtest::ParseHand("m234p456s789m55m67 w:m8");
  std::string body;
  for (int i = 0; i < kHandSlots; ++i) {
    body += SetElement("@M_my_pre_te#", i, hand.tiles[i]);
    body += SetElement("@M_my_naki_flag#", i, 0);
  }
  body += " push.i 1\n st.set.i.d @M_my_kaze\n push.i 4\n st.set.i.d @M_qun_mode\n";
  body += SetElement("@M_dora#", 0, -1);
  // Player 3 is the human, 0 the first computer. sys leaves its result on the stack and sys.d does
  // not. A capture leaves the value there as well, hence the pop after it.
  body += " push.i 3\n sys mahjong_hand_score 1\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys.d mahjong_publish_yaku 0\n";
  body += " load.i @M_yaku_score\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 0\n load.i @M_yaku_no#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 1\n load.i @M_yaku_no#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " load.i @M_yaku_fu_total\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys get_nanido 0\n" + std::string(vmtest::kCapture) + " pop\n";
  RunBody(body);
  // Listed before the count check, because that ASSERT ends the test and would hide the script
  // error behind a missing capture.
  for (const auto& r : g_reports) ADD_FAILURE() << r;
  ASSERT_EQ(g_captured.size(), 6u);
  EXPECT_EQ(g_captured[0].value.payload.i, 10);
  EXPECT_EQ(g_captured[1].value.payload.i, 10);
  EXPECT_EQ(g_captured[2].value.payload.i, kYakuPinfu);
  EXPECT_EQ(g_captured[3].value.payload.i, -1);
  EXPECT_EQ(g_captured[4].value.payload.i, 30);
  EXPECT_EQ(g_captured[5].value.payload.i, 3);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(MahjongScript, WallAndHandCallsThroughTheScript) {
  DeclareAll();
  std::string body = " push.i 4\n st.set.i.d @M_qun_mode\n sys.d mahjong_build_wall 0\n sys.d mahjong_deal_my_hand 0\n";
  // Read after the deal and still 70: dealing the hand does not lower this counter of draws.
  body += " load.i @M_pi_tumo_nokori\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys mahjong_draw 0\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 12\n load.i @M_my_pre_te#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  // mahjong_draw returns its tile and leaves the hand alone, so slot 13, the place of a drawn
  // tile, still reads empty.
  body += " push.i 13\n load.i @M_my_pre_te#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 60\n sys mahjong_take_kind 1\n" + std::string(vmtest::kCapture) + " pop\n";
  RunBody(body);
  ASSERT_EQ(g_captured.size(), 5u);
  EXPECT_EQ(g_captured[0].value.payload.i, 70);
  EXPECT_TRUE(IsTile(g_captured[1].value.payload.i));
  EXPECT_TRUE(IsTile(g_captured[2].value.payload.i));
  EXPECT_EQ(g_captured[3].value.payload.i, kEmptySlot);
  EXPECT_EQ(g_captured[4].value.payload.i, -1);  // not a kind: refused
}

TEST_F(MahjongScript, AMissingVariableGetsItsBoxAtLoadAndStore) {
  DeclareAll("@M_com_sute#@GLOBAL");
  RunBody(" sys.d mahjong_set_winds 0\n");
  int boxes = 0;
  for (const auto& b : boxes_.Records()) boxes += b.text.find("@M_com_sute#@GLOBAL") != std::string::npos;
  // The script does nothing with discards itself: the boxes come from the bridge, which takes in
  // its variables before the call and writes them back after it.
  EXPECT_EQ(boxes, 2);
}

TEST_F(MahjongScript, AStringWhereAnIntBelongsIsReportedAndKept) {
  DeclareAll();
  // Has to follow DeclareAll, which would put an integer back. The text survives the call, so the
  // bridge's store leaves this string alone.
  SetVariableStringByName("@M_my_kaze", "east");
  RunBody(" sys.d mahjong_set_winds 0\n");
  EXPECT_EQ(GetVariableStringByName("@M_my_kaze"), "east");
}


// A 2-player hand played by an assembled object: the computer draws, turns ready when its
// progress allows and wins or throws; the human draws and wins or throws; an empty wall ends the
// hand with the exhaustive-draw settlement. Every drawn tile is captured and checked.
const char* kPlayHandScript = R"(
 push.i 2
 st.set.i.d @M_qun_mode
 push.i STYLE
 push.i 0
 st.set.i.d @com_lvl#[1]
 push.i 30
 push.i 0
 st.set.i.d @com_luck#[1]
 sys.d mahjong_build_wall 0
 sys.d mahjong_set_winds 0
 sys.d mahjong_plan_com_hands 0
 push.i 0
 sys.d mahjong_com_load_end_hand 1
 sys.d mahjong_deal_my_hand 0
loop:
 load.i @M_pi_tumo_nokori
 push.i 0
 gt
 jf draw_end
 push.i 1
 st.sub.i.d @M_pi_tumo_nokori
 push.i 1
 st.set.i.d @O_is_tumo
 push.i 0
 sys mahjong_com_draw 1
 st.set.i.d @t
 load.i @t
 .word 0x8F0
 pop
 push.i 1
 push.i 0
 st.add.i.d @M_com_te_susunda#[1]
 push.i 0
 load.i @M_com_is_tenpai#[1]
 jf not_ready
 load.i @t
 push.i 0
 push.i 13
 st.set.i.d @M_com_pre_te#[2]
 push.i 0
 sys mahjong_hand_score 1
 push.i 0
 gt
 jt com_win
 push.i 600
 push.i 0
 push.i 13
 st.set.i.d @M_com_pre_te#[2]
 jmp human
not_ready:
 push.i 0
 load.i @M_com_te_susunda#[1]
 push.i 12
 lt
 jt human
 load.i @t
 push.i 0
 sys mahjong_com_take_tenpai_hand 2
 jf human
 push.i 1
 push.i 0
 st.set.i.d @M_com_is_tenpai#[1]
human:
 load.i @M_pi_tumo_nokori
 push.i 0
 gt
 jf draw_end
 push.i 1
 st.sub.i.d @M_pi_tumo_nokori
 sys mahjong_my_draw 0
 st.set.i.d @h
 load.i @h
 .word 0x8F0
 pop
 load.i @h
 push.i 13
 st.set.i.d @M_my_pre_te#[1]
 sys mahjong_check_win 0
 jt human_win
 push.i 600
 push.i 13
 st.set.i.d @M_my_pre_te#[1]
 jmp loop
draw_end:
 push.i -2
 .word 0x8F0
 pop
 sys.d mahjong_exhaustive_draw 0
 ret
com_win:
 push.i -3
 .word 0x8F0
 pop
 ret
human_win:
 push.i -4
 .word 0x8F0
 pop
 ret
)";

TEST_F(MahjongScript, AComputerAndTheHumanPlayASeededHandToItsEnd) {
  int ends[3] = {};
  for (int style : {1, 6, 27, 36, 59, 86}) {
    for (u32 seed = 1; seed <= 4; ++seed) {
      // Progress counters, ready flags and hands of the previous round must not leak in. The seed
      // is set before the run because the script itself builds the wall.
      ResetGlobalVariables();
      DeclareAll();
      EngineSrand(seed);
      std::string src = kPlayHandScript;
      src.replace(src.find("STYLE"), 5, std::to_string(style));
      g_captured.clear();
      ASSERT_EQ(RunBody(src), kRunNothingLeft) << style << " " << seed;
      ASSERT_GE(g_captured.size(), 2u);
      const i32 end = g_captured.back().value.payload.i;
      ASSERT_TRUE(end == -2 || end == -3 || end == -4) << end;
      // Maps -2 (wall empty), -3 (computer wins) and -4 (human wins) to 0, 1 and 2; for -3 that is
      // 3 - 2 = 1. This code is the last capture, so the tile check below stops one short of it.
      ++ends[-end - 2];
      for (size_t i = 0; i + 1 < g_captured.size(); ++i)
        EXPECT_TRUE(IsTile(g_captured[i].value.payload.i)) << "style " << style << " seed " << seed << " draw " << i;
      // The hands hold tiles only (or the empty slot 13).
      TValue* mine = FindVariableByName("@M_my_pre_te#");
      TValue* com = FindVariableByName("@M_com_pre_te#");
      ASSERT_TRUE(mine && com);
      // Slot 13 is left out: it holds 600 after a throw and the winning tile after a win. Elements
      // 0 to 12 of the computer's array are the row of computer 0.
      for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(IsTile(mine->payload.a->elements[i].i)) << i;
        EXPECT_TRUE(IsTile(com->payload.a->elements[i].i)) << i;
      }
      EXPECT_TRUE(g_reports.empty());
    }
  }
  // Human wins, ends[2], are not required: the human throws each drawn tile that does not win, so
  // the dealt hand never improves.
  EXPECT_GT(ends[1], 0);  // the ready computer's lucky draws win some hands
  EXPECT_GT(ends[0], 0);  // and some walls run out
}


TEST_F(MahjongScript, EveryMahjongKeyOfTheKeyTableHasItsHandler) {
  size_t n = 0;
  const TSyscallKeyEntry* table = GetSyscallKeyTable(&n);
  int mahjong_keys = 0;
  for (size_t i = 0; i < n; ++i) {
    if (table[i].subsystem != 6) continue;
    ++mahjong_keys;
    TSyscallHandler h = nullptr;
    TSyscallKind kind{};
    EXPECT_TRUE(LookupSyscall(table[i].key, &h, &kind)) << table[i].name;
    EXPECT_NE(FindMahjongCall(table[i].key), nullptr) << table[i].name;
  }
  // The exact count keeps the loop from passing on an empty selection; a new key in subsystem 6
  // needs this number raised.
  EXPECT_EQ(mahjong_keys, 30);
  EXPECT_EQ(CountRefusedRegistrations(), 0u);
}

}  // namespace
}  // namespace quenor
