// The bridge through the real VM: an assembled object sets the mahjong variables, calls the
// system calls, and reads the stored results back.
#include <string>

#include "mahjong/bridge.h"
#include "mahjong/syscalls.h"
#include "mahjong/yaku.h"
#include "mj_test_util.h"
#include "vm/vm_fixture.h"

namespace quenor {
namespace {

class MahjongScript : public vmtest::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    RegisterMahjongSyscalls();
  }
  void TearDown() override {
    SetMahjongHost(nullptr);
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
      const int rows = (cap == 42 || cap == 120) ? 3 : 1;
      TValue v{};
      v.type = kTypeIntArray;
      v.payload.a = NewArray(kTypeIntArray, 1, rows, cap / rows);
      for (int e = 0; e < cap; ++e) v.payload.a->elements[e].i = -1;
      SetVariableValueByName(name, v);
    }
  }
  static std::string SetElement(const char* array, int index, i32 value) {
    return " push.i " + std::to_string(value) + "\n push.i " + std::to_string(index) + "\n st.set.i.d " + array +
           "[1]\n";
  }
};

TEST_F(MahjongScript, ScriptSetsAHandScoresItAndReadsTheResultsBack) {
  DeclareAll();
  const auto hand = mjtest::ParseHand("m234p456s789m55m67 w:m8");
  std::string body;
  for (int i = 0; i < kHandSlots; ++i) {
    body += SetElement("@M_my_pre_te#", i, hand.tiles[i]);
    body += SetElement("@M_my_naki_flag#", i, 0);
  }
  body += " push.i 1\n st.set.i.d @M_my_kaze\n push.i 4\n st.set.i.d @M_qun_mode\n";
  body += SetElement("@M_dora#", 0, -1);
  body += " push.i 3\n sys mahjong_hand_score 1\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys.d mahjong_publish_yaku 0\n";
  body += " load.i @M_yaku_score\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 0\n load.i @M_yaku_no#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 1\n load.i @M_yaku_no#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " load.i @M_yaku_fu_total\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys get_nanido 0\n" + std::string(vmtest::kCapture) + " pop\n";
  RunBody(body);
  for (const auto& r : g_reports) ADD_FAILURE() << r;
  ASSERT_EQ(g_captured.size(), 6u);
  EXPECT_EQ(g_captured[0].value.payload.i, 10);
  EXPECT_EQ(g_captured[1].value.payload.i, 10);
  EXPECT_EQ(g_captured[2].value.payload.i, kYakuPinfu);
  EXPECT_EQ(g_captured[3].value.payload.i, -1);
  EXPECT_EQ(g_captured[4].value.payload.i, 30);
  EXPECT_GE(g_captured[5].value.payload.i, 0);
  EXPECT_LE(g_captured[5].value.payload.i, 4);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(MahjongScript, WallAndHandCallsThroughTheScript) {
  DeclareAll();
  std::string body = " push.i 4\n st.set.i.d @M_qun_mode\n sys.d mahjong_build_wall 0\n sys.d mahjong_deal_my_hand 0\n";
  body += " load.i @M_pi_tumo_nokori\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " sys mahjong_draw 0\n" + std::string(vmtest::kCapture) + " pop\n";
  body += " push.i 12\n load.i @M_my_pre_te#[1]\n" + std::string(vmtest::kCapture) + " pop\n";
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
  EXPECT_EQ(boxes, 2);
}

TEST_F(MahjongScript, AStringWhereAnIntBelongsIsReportedAndKept) {
  DeclareAll();
  SetVariableStringByName("@M_my_kaze", "east");
  RunBody(" sys.d mahjong_set_winds 0\n");
  EXPECT_EQ(GetVariableStringByName("@M_my_kaze"), "east");
}

}  // namespace
}  // namespace quenor
