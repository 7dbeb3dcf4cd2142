// The variable bridge against a fake host: load/store order and shapes, missing and mistyped
// variables, the rule settings and results, and the argument checks of the calls.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mahjong/bridge.h"
#include "mahjong/syscalls.h"
#include "mahjong/wall.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Script variables as a test double: ints, int arrays and "other" (a string, say).
class TFakeHost final : public TMahjongHost {
 public:
  // The map that holds a name decides its type, so a name belongs in one of the three at a time; a
  // name in none of them is missing.
  std::map<std::string, i32> ints;
  std::map<std::string, std::vector<i32>> arrays;
  std::map<std::string, int> others;
  // Logs in call order. A read or write is logged before the lookup, so failed attempts count as
  // well.
  std::vector<std::string> boxes, errors, reads, writes;
  // The speed lies outside 0..3 on purpose, so that the clamp in get_gamespeed shows.
  int nanido = 2, speed = 9;

  // Checks on each read that the eternal flag agrees with the name: false for names starting with
  // '@', true for others such as "#kuitan@CONFIG". On failure *out is left as it was.
  TMjVarResult ReadInt(std::string_view name, bool eternal, i32* out) override {
    reads.emplace_back(name);
    EXPECT_EQ(eternal, name[0] != '@') << name;
    if (others.count(std::string(name)) || arrays.count(std::string(name))) return TMjVarResult::kWrongType;
    auto it = ints.find(std::string(name));
    if (it == ints.end()) return TMjVarResult::kMissing;
    *out = it->second;
    return TMjVarResult::kOk;
  }
  // Changes only a variable that already exists and never declares one, so a test can tell from
  // the maps whether a wrong write took place.
  TMjVarResult WriteInt(std::string_view name, bool, i32 value) override {
    writes.emplace_back(name);
    if (others.count(std::string(name)) || arrays.count(std::string(name))) return TMjVarResult::kWrongType;
    auto it = ints.find(std::string(name));
    if (it == ints.end()) return TMjVarResult::kMissing;
    it->second = value;
    return TMjVarResult::kOk;
  }
  // Copies the smaller of the array's own size and the capacity. The rest of dst keeps its old
  // values, which ArrayShapesAndTypes relies on for dora[5].
  TMjVarResult ReadIntArray(std::string_view name, i32* dst, int capacity) override {
    reads.emplace_back(name);
    if (ints.count(std::string(name)) || others.count(std::string(name))) return TMjVarResult::kWrongType;
    auto it = arrays.find(std::string(name));
    if (it == arrays.end()) return TMjVarResult::kMissing;
    for (size_t i = 0; i < it->second.size() && i < static_cast<size_t>(capacity); ++i) dst[i] = it->second[i];
    return TMjVarResult::kOk;
  }
  // Never resizes the script's array: elements past the capacity keep their values, and a shorter
  // array takes just as many as it holds.
  TMjVarResult WriteIntArray(std::string_view name, const i32* src, int capacity) override {
    writes.emplace_back(name);
    if (ints.count(std::string(name)) || others.count(std::string(name))) return TMjVarResult::kWrongType;
    auto it = arrays.find(std::string(name));
    if (it == arrays.end()) return TMjVarResult::kMissing;
    for (size_t i = 0; i < it->second.size() && i < static_cast<size_t>(capacity); ++i) it->second[i] = src[i];
    return TMjVarResult::kOk;
  }
  void ShowBox(std::string_view text) override { boxes.emplace_back(text); }
  void ScriptError(std::string_view text) override { errors.emplace_back(text); }
  int Nanido() override { return nanido; }
  int GameSpeed() override { return speed; }

  // Declares every bridge variable at its listed shape.
  void DeclareAll() {
    int n = 0;
    const TMahjongVarInfo* list = MahjongVarList(&n);
    for (int i = 0; i < n; ++i) {
      if (list[i].is_array) arrays[list[i].name] = std::vector<i32>(static_cast<size_t>(list[i].capacity), -1);
      else ints[list[i].name] = 0;
    }
  }
};

class MahjongBridge : public ::testing::Test {
 protected:
  // The engine state is global and outlives a test, so it is reset here to keep one test's values
  // out of the next.
  void SetUp() override {
    host.DeclareAll();
    SetMahjongHost(&host);
    MahjongState() = TMahjongState();
  }
  // The host is a member of the fixture and dies with it, so the bridge must let go of the pointer
  // first.
  void TearDown() override { SetMahjongHost(nullptr); }
  // Finds the call by name and runs it through the same entry as a script would, variables
  // included. An unknown name fails the test and yields 0. The arguments are taken by value
  // because a mutable pointer to them is handed on.
  i32 Call(const char* name, std::vector<i32> args) {
    int n = 0;
    const TMahjongCall* calls = MahjongCalls(&n);
    for (int i = 0; i < n; ++i)
      if (std::string(calls[i].name) == name) return RunMahjongCall(calls[i], args.data(), static_cast<int>(args.size()));
    ADD_FAILURE() << name;
    return 0;
  }
  TFakeHost host;
};

TEST_F(MahjongBridge, ListHasTheSeventySevenVariablesInLoadingOrder) {
  int n = 0;
  const TMahjongVarInfo* list = MahjongVarList(&n);
  ASSERT_EQ(n, 77);
  EXPECT_STREQ(list[0].name, "@M_my_score@GLOBAL");
  EXPECT_STREQ(list[76].name, "@M_yaku_my_kaze@GLOBAL");
  // The three groups add up to the list: 55 both ways, 11 only loaded and 11 only stored make 77.
  // One call therefore reads 55 + 11 = 66 variables and writes 66.
  int loaded = 0, stored = 0, both = 0;
  for (int i = 0; i < n; ++i) {
    loaded += list[i].load;
    stored += list[i].store;
    both += list[i].load && list[i].store;
  }
  EXPECT_EQ(both, 55);
  EXPECT_EQ(loaded - both, 11);
  EXPECT_EQ(stored - both, 11);
  Call("mahjong_set_winds", {});
  EXPECT_EQ(host.reads.size(), 66u);
  EXPECT_EQ(host.writes.size(), 66u);
  EXPECT_EQ(host.writes.back(), "@M_yaku_my_kaze@GLOBAL");  // the results are stored last
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MahjongBridge, MissingNameBoxedAtLoadAndStoreAndTheCallRuns) {
  // A name that is loaded and stored is looked up twice in one call, hence the same box text
  // twice. The winds still come out right: player 1 gets 0, computer 2 gets 1, the human 2 and
  // computer 0 gets 3.
  host.arrays.erase("@M_com_sute#@GLOBAL");
  host.ints["@M_qun_mode@GLOBAL"] = 4;
  host.ints["@M_tatioya@GLOBAL"] = 0;
  host.ints["@M_ba_mawari@GLOBAL"] = 1;
  Call("mahjong_set_winds", {});
  const std::string text = std::string(SJ("item[")) + "@M_com_sute#@GLOBAL" + SJ("]が発見できませんでした");
  ASSERT_EQ(host.boxes, std::vector<std::string>({text, text}));
  EXPECT_EQ(host.arrays["@M_com_kaze#@GLOBAL"], std::vector<i32>({3, 0, 1}));
  EXPECT_EQ(host.ints["@M_my_kaze@GLOBAL"], 2);
}

TEST_F(MahjongBridge, ArrayShapesAndTypes) {
  // Larger than the listed shape: only the listed count is copied back; smaller: its own count.
  host.arrays["@M_my_sute#@GLOBAL"] = std::vector<i32>(50, 7);
  host.arrays["@M_dora#@GLOBAL"] = {5, 6};
  // A marker beyond the script's two elements; it must survive the load, as only dora[0] and
  // dora[1] are filled.
  MahjongState().dora[5] = 123;
  LoadMahjongVars(MahjongState());
  EXPECT_EQ(MahjongState().my_sute[39], 7);
  EXPECT_EQ(MahjongState().dora[1], 6);
  EXPECT_EQ(MahjongState().dora[5], 123);
  MahjongState().my_sute[0] = 1;
  StoreMahjongVars(MahjongState());
  EXPECT_EQ(host.arrays["@M_my_sute#@GLOBAL"][0], 1);
  EXPECT_EQ(host.arrays["@M_my_sute#@GLOBAL"][45], 7);
  EXPECT_EQ(host.arrays["@M_dora#@GLOBAL"].size(), 2u);

  // A variable of another type is reported and never written as an int.
  host.ints.erase("@M_my_score@GLOBAL");
  // Moving the name to the other map makes both its load and its store answer kWrongType, which
  // gives the two boxes. The count of 0 below shows that no int was created in its place.
  host.others["@M_my_score@GLOBAL"] = 1;
  host.boxes.clear();
  Call("mahjong_set_winds", {});
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(host.ints.count("@M_my_score@GLOBAL"), 0u);
}

TEST_F(MahjongBridge, RuleSettingsAreReadEveryCallAndNeverWritten) {
  host.ints["#kuitan@CONFIG"] = 1;
  Call("mahjong_set_winds", {});
  EXPECT_EQ(MahjongState().kuitan, 1);
  host.ints["#kuitan@CONFIG"] = 0;
  // A stale value that differs from both settings, so the 0 expected after the call can only come
  // from a fresh read.
  MahjongState().kuitan = 5;
  Call("mahjong_set_winds", {});
  EXPECT_EQ(MahjongState().kuitan, 0);
  for (const std::string& w : host.writes) {
    EXPECT_NE(w[0], '#') << w;
    EXPECT_NE(w, "@ConEn@GLOBAL");
    EXPECT_NE(w, "@InSuv@GLOBAL");
  }
  // The yaku results flow one way, from engine to script, so none of their names may appear among
  // the reads.
  for (const std::string& r : host.reads) EXPECT_EQ(r.find("@M_yaku_"), std::string::npos) << r;
}

TEST_F(MahjongBridge, SettingsCallsSkipTheVariables) {
  // With nothing declared, a call that loaded the variables would log reads and raise boxes, so
  // empty logs prove that these two calls skip them.
  host.ints.clear();
  host.arrays.clear();
  EXPECT_EQ(Call("get_nanido", {}), 2);
  EXPECT_EQ(Call("get_gamespeed", {}), 3);  // clamped to 0..3
  EXPECT_TRUE(host.reads.empty());
  EXPECT_TRUE(host.boxes.empty());
}

// Each row pairs bad arguments with the answer the script gets: 0, or -1 from mahjong_take_kind,
// where the usual answer is a tile.
TEST_F(MahjongBridge, BadArgumentsAreReportedAndAnsweredSafely) {
  struct { const char* call; std::vector<i32> args; i32 result; } rows[] = {
      {"mahjong_sort_hand", {4}, 0},
      {"mahjong_hand_score", {-1}, 0},
      {"mahjong_count_waits", {99}, 0},
      {"mahjong_check_furiten", {3000}, 0},
      {"mahjong_kan", {7, 10}, 0},
      {"mahjong_pon", {3, 600}, 0},
      {"mahjong_chi", {3, 21, 9}, 0},
      {"mahjong_take_kind", {60}, -1},
      {"mahjong_take_kind", {-1}, -1},
      {"mahjong_return_tile", {600}, 0},
      {"mahjong_hand_score", {}, 0},  // too few arguments
  };
  for (const auto& r : rows) {
    // Cleared for each row, so that an error left by an earlier call cannot stand in for this
    // one's.
    host.errors.clear();
    EXPECT_EQ(Call(r.call, r.args), r.result) << r.call;
    EXPECT_FALSE(host.errors.empty()) << r.call;
  }
  // Here the bad value arrives through a variable, not an argument, and must be reported exactly
  // once.
  host.ints["@M_qun_mode@GLOBAL"] = 7;
  host.errors.clear();
  Call("mahjong_build_wall", {});
  EXPECT_EQ(host.errors.size(), 1u);
}

TEST_F(MahjongBridge, DealAndDrawThroughTheVariables) {
  host.ints["@M_qun_mode@GLOBAL"] = 4;
  Call("mahjong_build_wall", {});
  EXPECT_EQ(host.ints["@M_pi_tumo_nokori@GLOBAL"], 70);
  // DeclareAll filled the flags with -1; 0 marks every slot as concealed, so no slot counts as
  // part of a called meld during the deal.
  host.arrays["@M_my_naki_flag#@GLOBAL"] = std::vector<i32>(14, 0);
  Call("mahjong_deal_my_hand", {});
  const auto& hand = host.arrays["@M_my_pre_te#@GLOBAL"];
  EXPECT_EQ(hand[13], kEmptySlot);
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(IsTile(hand[static_cast<size_t>(i)])) << i;
  // The range stops before slot 13, the place of the drawn tile, which holds kEmptySlot after the
  // deal.
  EXPECT_TRUE(std::is_sorted(hand.begin(), hand.begin() + 13));
  // -1 stands for a free entry, so the new tile must land in entry 0 and leave entry 1 free.
  host.arrays["@M_dora#@GLOBAL"] = std::vector<i32>(12, -1);
  Call("mahjong_add_dora", {});
  EXPECT_TRUE(IsTile(host.arrays["@M_dora#@GLOBAL"][0]));
  EXPECT_EQ(host.arrays["@M_dora#@GLOBAL"][1], -1);
  // The wall lives in the engine and not in the script variables, so its position carries over
  // from one call to the next.
  EXPECT_EQ(MahjongWall().position, 15);
}

}  // namespace
}  // namespace quenor
