// The development status texts: the watch list as the status area shows it, its gates, and the
// page-source text.
#include "files/accessors.h"
#include "platform/format.h"
#include "vm/watch_list.h"
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

// Checks the texts a development display gets: values of watched variables and the page-source
// log. Show is handed over as the status area and collects the texts in g_shown, so a test can
// count refreshes as well as compare them. The fixture clears g_shown and resets the watch list
// before a test, because both outlive the test that filled them.
std::vector<std::string> g_shown;
void Show(const std::string& text) { g_shown.push_back(text); }

class WatchListTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    ResetWatchListForTests();
    g_shown.clear();
  }
  void TearDown() override {
    ResetWatchListForTests();
    ResetAccessorsForTests();
    VmTest::TearDown();
  }
};

TEST_F(WatchListTest, NamesShowTheirValuesInTheOrderGiven) {
  SetVariableIntByName("@a", -5);
  SetVariableFloatByName("#b", 2.5f);
  SetVariableStringByName("@s", Utf8ToCp932("日本"));
  SetVariableIntByName("@g@MINE", 8);
  SetVariableIntByName("#ab", 1);  // "#a" must not find it
  TValue arr{};
  arr.type = kTypeIntArray;
  arr.payload.a = NewArray(kTypeIntArray, 1, 1, 2);
  SetVariableValueByName("@arr", arr);
  TScriptThread* t = NewScriptThread(0);
  SelectThread(t);
  SetVariableIntByName("%t", 3);
  struct Row {
    const char* names;
    const char* text;
  };
  const Row rows[] = {
      {"@a #b name", "-5 2.500000e+00 "},  // a name without "@" or "#" is passed over
      {"@s @missing #a", "\"日本\" ??? ??? "},
      {"@g@MINE @g", "8 ??? "},            // an explicit group; "@g" is "@g@GLOBAL"
      {"@arr %t  @a", "??? -5 "},          // arrays show as unknown; thread variables are not watched
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names);
    EXPECT_EQ(Cp932ToUtf8(FormatWatchText(Utf8ToCp932(row.names))), row.text);
  }
  // The text stops at 2047 bytes.
  std::string many;
  // The 800 names would give "-5 " 800 times, 2400 bytes. The cut at 2047 leaves 682 whole values
  // (2046 bytes) and the "-" of the next, so it can fall inside a value.
  for (int i = 0; i < 800; ++i) many += "@a ";
  EXPECT_EQ(FormatWatchText(many).size(), 2047u);
  EXPECT_EQ(FormatWatchText(many).substr(0, 8), "-5 -5 -5");
}

TEST_F(WatchListTest, TheStatusAreaIsRefreshedAtMostEveryTenMillisecondsAndOnlyInDevelopmentMode) {
  SetVariableIntByName("@a", 1);
  UpdateWatchList();
  SetWatchList("@a");
  UpdateWatchList();
  EXPECT_TRUE(g_shown.empty()) << "no status area";
  SetWatchStatusArea(true, &Show);
  SetWatchList("");
  UpdateWatchList();
  EXPECT_TRUE(g_shown.empty()) << "an empty list";
  // The clock has not moved since the blocked calls, so the text that follows also shows that they
  // do not use up the ten milliseconds.
  SetWatchList("@a");
  UpdateWatchList();
  ASSERT_EQ(g_shown, (std::vector<std::string>{"1 "}));
  SetVariableIntByName("@a", 2);
  AdvanceTestClock(9);
  UpdateWatchList();
  EXPECT_EQ(g_shown.size(), 1u) << "9 ms later";
  // 9 + 1 reaches the ten milliseconds exactly. The call refused at 9 must not restart the
  // interval, or the next one would come too early as well.
  AdvanceTestClock(1);
  UpdateWatchList();
  EXPECT_EQ(g_shown.back(), "2 ");
  EXPECT_EQ(GetWatchStatusText(), "2 ");
  ForceScriptErrorMode(1);
  SetVariableIntByName("@a", 3);
  AdvanceTestClock(50);
  UpdateWatchList();
  EXPECT_EQ(g_shown.back(), "2 ") << "the quiet mode";
  ForceScriptErrorMode(0);
  // The list setting is cut to 259 bytes.
  SetWatchList(std::string(300, '@'));
  EXPECT_EQ(GetWatchList().size(), 259u);
}

TEST_F(WatchListTest, TheInterpreterTickRefreshesTheWatchList) {
  SetWatchStatusArea(true, &Show);
  SetWatchList("@n");
  // The wait after each store ends the thread's turn, so the refresh at the end of the tick sees
  // 41 before the script goes on to store 42.
  EXPECT_EQ(RunBody(" push.i 41\n st.set.i.d @n\n push.i 20\n sys.d wait 1\n push.i 42\n st.set.i.d @n\n push.i 20\n sys.d wait 1\n"),
            kRunNothingLeft);
  // Each tick ends with the refresh: the values the threads left, shown once each.
  EXPECT_EQ(g_shown, (std::vector<std::string>{"41 ", "42 "}));
}

TEST_F(WatchListTest, PageSourceTextStartsAtTheSourcePositionAndStopsAt8191Bytes) {
  SetScriptPositionHook([](std::string* object, int* line) {
    *object = "SCENE1.QNO";
    *line = 12;
    return true;
  });
  ShowScriptLineCaption();
  BeginPageSourceLog();
  AppendPageSourceLog(Utf8ToCp932("こんにちは"));
  AppendPageSourceLog("\n");
  EXPECT_EQ(Cp932ToUtf8(GetPageSourceText()), "SCENE1.qns(12)\nこんにちは\n");
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += Utf8ToCp932("あ");
  AppendPageSourceLog(long_text);
  const std::string& t = GetPageSourceText();
  // The text so far is 26 bytes: 15 for the position line, 10 for five two-byte characters, 1 for
  // the line break. Adding 4082 characters gives 26 + 8164 = 8190; one more would need 8192.
  EXPECT_EQ(t.size(), 8190u) << "8191 would split a character";
  BeginPageSourceLog();
  EXPECT_EQ(GetPageSourceText(), "SCENE1.qns(12)\n");
  ForceScriptErrorMode(1);
  BeginPageSourceLog();
  AppendPageSourceLog("x");
  EXPECT_EQ(GetPageSourceText(), "SCENE1.qns(12)\n") << "the quiet mode collects nothing";
}

}  // namespace
}  // namespace quenor::vmtest
