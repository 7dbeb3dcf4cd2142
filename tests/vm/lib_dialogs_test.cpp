// Script-level checks of the small dialogs, the date and time and the locale: what the text
// entry asks and answers (cut to the work buffer), the setting dialogs' services, two-digit
// dates, and locale ids from the environment.
#include <cstdlib>

#include "files/platform_helpers.h"
#include "lib_test_util.h"
#include "platform/text_entry.h"
#include "platform/window.h"

namespace quenor::libtest {
namespace {

// The fixture owns the scripted text entry and lends its address to the library for the length of
// one test.
class LibDialogsTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    SetTextEntryBackend(&entry_);
  }
  void TearDown() override {
    // entry_ dies with the fixture, so the library must let go of its address here. A test that
    // has already set the backend to null loses nothing by the second call.
    SetTextEntryBackend(nullptr);
    SetLibraryLocalTimeForTests(nullptr);
    LibTest::TearDown();
  }
  ScriptedTextEntryBackend entry_;
};

TEST_F(LibDialogsTest, EnterStringAsksWithTheTitleBarAndAnswersTheText) {
  entry_.PushAnswer(std::string(SJ("花子")));
  // Each 表 takes two bytes in code page 932, so this answer is 2200 bytes, well over the 2047 that
  // the request allows. As 2047 is odd, a plain byte cut would split the 1024th character.
  std::string huge;
  for (int i = 0; i < 1100; ++i) huge += SJ("表");
  entry_.PushAnswer(huge);
  EXPECT_EQ(CallText("enter_string_dialog", {S("名前を入力してください"), S("太郎")}), "花子");
  EXPECT_EQ(CallBytes("enter_string_dialog", {S("?")}).size(), 2046u);  // 1023 characters in 2047 bytes
  // This must be an assertion, since entries 0 and 1 are indexed below.
  ASSERT_EQ(entry_.requests.size(), 2u);
  const TextEntryRequest& r = entry_.requests[0];
  EXPECT_EQ(Cp932ToUtf8(r.caption), "ＱＵＥＮＯＲ　スクリプトエンジン");
  EXPECT_EQ(Cp932ToUtf8(r.prompt), "名前を入力してください");
  EXPECT_EQ(Cp932ToUtf8(r.initial), "太郎");
  EXPECT_EQ(r.max_bytes, 2047u);
  EXPECT_FALSE(r.can_cancel);
  EXPECT_EQ(entry_.requests[1].initial, "");
  EXPECT_FALSE(IsTextInputEnabled());  // the input method is off again after OK
}

TEST_F(LibDialogsTest, EnterStringWithoutAnyoneToAskKeepsTheDefault) {
  SetTextEntryBackend(nullptr);
  EXPECT_EQ(CallText("enter_string_dialog", {S("名前"), S("既定の名前")}), "既定の名前");
}

// The service lambdas capture nothing, so they count through globals.
int g_volume = 0, g_speed = 0;

TEST_F(LibDialogsTest, SettingDialogsGoToTheirServices) {
  TLibraryServices s;
  s.show_volume_dialog = [] { ++g_volume; };
  s.show_speed_dialog = [] { ++g_speed; };
  SetLibraryServices(s);
  g_volume = g_speed = 0;
  EXPECT_EQ(CallInt("volume_config_dialog"), 0);
  EXPECT_EQ(CallInt("speed_config_dialog"), 0);
  // The second speed call makes the two totals differ, so services wired the wrong way round would
  // show up.
  EXPECT_EQ(CallInt("speed_config_dialog"), 0);
  EXPECT_EQ(g_volume, 1);
  EXPECT_EQ(g_speed, 2);
}

TEST_F(LibDialogsTest, DateAndTimeAreTwoDigitFields) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* date;
    const char* time;
  };
  const Case cases[] = {{2012, 11, 3, 18, 5, 9, "12/11/03", "18:05:09"},
                        {2000, 1, 31, 0, 0, 0, "00/01/31", "00:00:00"},
                        {1999, 12, 9, 23, 59, 58, "99/12/09", "23:59:58"}};
  for (const Case& c : cases) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: November 2012 is stored as 112 and 10. The
    // year 2000 is stored as 100 and must still print as "00".
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    SetLibraryLocalTimeForTests(&t);
    EXPECT_EQ(CallText("date_string"), c.date);
    EXPECT_EQ(CallText("time_string"), c.time);
  }
}

TEST_F(LibDialogsTest, LocaleIdsFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lang;
    i32 id;
  };
  const Case cases[] = {{"ja_JP.UTF-8", "en_US.UTF-8", 1041}, {"", "ja_JP.eucJP", 1041}, {"", "ko_KR.UTF-8", 1042},
                        {"", "zh_CN.UTF-8", 2052},          {"", "zh_TW.Big5", 1028},    {"", "de_DE.UTF-8", 1033},
                        {"", "", 1033},                      {"C", "ja_JP", 1033}};
  // getenv gives null for an absent variable, which std::string can't take, so that case is saved
  // as empty. Copies are needed because setenv may invalidate the returned pointers.
  const std::string saved_all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  const std::string saved_ctype = std::getenv("LC_CTYPE") ? std::getenv("LC_CTYPE") : "";
  const std::string saved_lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  // LC_CTYPE could otherwise bring the caller's own locale into the result; with it gone, the
  // table's two columns decide.
  unsetenv("LC_CTYPE");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all) + "/" + c.lang);
    setenv("LC_ALL", c.lc_all, 1);
    setenv("LANG", c.lang, 1);
    // A mismatch must not leave the test early, because the environment is put back after the
    // loop.
    EXPECT_EQ(CallInt("system_lcid"), c.id);
  }
  setenv("LC_ALL", saved_all.c_str(), 1);
  setenv("LC_CTYPE", saved_ctype.c_str(), 1);
  setenv("LANG", saved_lang.c_str(), 1);
}

TEST_F(LibDialogsTest, FastModeFlagIsSetAndAnswered) {
  EXPECT_EQ(CallInt("set_fast_mode_ar", {I(1)}), 1);
  EXPECT_EQ(GetFastModeFlgAR(), 1);
  EXPECT_EQ(CallInt("set_fast_mode_ar", {I(0)}), 0);
  EXPECT_EQ(GetFastModeFlgAR(), 0);
}

}  // namespace
}  // namespace quenor::libtest
