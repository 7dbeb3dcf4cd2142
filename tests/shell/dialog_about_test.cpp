// The about and support boxes: the product text or the statistics, the development options of
// the verbose form and what the quiet form's OK resets, the links (web addresses only), and the
// support text's line breaks.
#include "dialog_test_util.h"
#include "files/main_window.h"
#include "graphics/image_cache.h"
#include "graphics/page.h"
#include "platform/sjis.h"
#include "vm/script_errors.h"

namespace quenor::shelltest {
namespace {

// Plays the about and support boxes with scripted input and compares what they show, store and
// open. A test writes settings and game text first, then runs the box through Play, whose callback
// acts as the player and copies control texts out while the box exists; the checks follow once it
// has closed. Links and departures from full screen are only recorded, here and in the counter
// below, by hooks the fixture installs. The forced script error mode picks the form: 1 brings the
// quiet box, 0 the verbose one.
std::vector<std::string> g_opened;
int g_left_full_screen = 0;

class AboutDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_opened.clear();
    g_left_full_screen = 0;
    SetLeaveFullScreenHook([] { ++g_left_full_screen; });
    Services(false);
  }
  void TearDown() override {
    SetLeaveFullScreenHook(nullptr);
    ForceScriptErrorMode(-1);
    DialogTest::TearDown();
  }
  // Replaces the whole set of services, so a test can call it again after SetUp to change the Ctrl
  // state. The link service reports success without starting a browser.
  void Services(bool ctrl) {
    TDialogServices s;
    s.open_link = [](const std::string& utf8) {
      g_opened.push_back(utf8);
      return true;
    };
    // The unary plus turns each lambda into a plain function pointer, which gives both arms of the
    // choice the same type.
    s.ctrl_held = ctrl ? +[] { return true; } : +[] { return false; };
    SetDialogServices(s);
  }
};

TEST(LinkAddresses, OnlyWebAddressesOpen) {
  const struct {
    const char* text;
    bool opens;
  } cases[] = {
      {"https://example.org/support", true}, {"http://example.org", true}, {"HTTPS://EXAMPLE.ORG/", true},
      {"https://例え.jp/ページ", true},        {"", false},                  {"example.org", false},
      {"file:///etc/passwd", false},          {"C:\\game\\setup.exe", false}, {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},         {"https://", false},          {"https:///path", false},
      {"https://a b", false},                 {"https://a\nb", false},      {"-https://x", false},
      {"ftp://example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOpenableLink(c.text), c.opens) << c.text;
}

TEST_F(AboutDialogTest, QuietBoxShowsTheProductAndOkResetsTheDevelopmentOptions) {
  WriteInt("LogNoVoice", 1);
  WriteInt("ReprotNoPic", 1);
  WriteInt("FastVoicePlay", 1);
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "a,b");
  Start(Utf8ToCp932("APPNAME 夜の物語\nCOPYRIGHT (C)2024,Somebody\n"));
  LoadHeldSettings();
  ForceScriptErrorMode(1);
  std::string text;
  Play(OpenAboutDialog, [&](TDialog& d) {
    text = Cp932ToUtf8(d.GetText(1007));
    PlayerEnter(d);
  });
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"ABOUTDIALOG"});
  EXPECT_EQ(text, "\n夜の物語\nBuild Sat Nov  3 18:56:48 2012\n\n(C)2024,Somebody");
  // Only two of these five were stored beforehand. Since -1 stands for a missing value, reading 0
  // shows that OK writes the other three as well.
  for (const char* name : {"ReprotNoVoice", "ReprotNoPic", "AutoOpenErrorLine", "LogNoVoice", "LogNoPic"})
    EXPECT_EQ(ReadInt(name, -1), 0) << name;
  EXPECT_EQ(ReadInt("FastVoicePlay", -1), 1);  // only the verbose form stores it
  // The copies held in memory must follow the store, or the reset would show only after the
  // settings are loaded again.
  EXPECT_EQ(GetLogNoVoice(), 0);
  EXPECT_EQ(GetReprotNoPic(), 0);
  // The fallback "?" tells an empty stored text from a missing one: OK has to write the empty
  // string.
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "?"), "");
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "Editor", "?"), "");
}

TEST_F(AboutDialogTest, WithCtrlHeldTheStatisticsStandInForTheProduct) {
  Start();
  Services(true);
  // 64 << 20 bytes is 64 MiB, shown as 64M in the CACHE field.
  SetImageCacheBudget(u64{64} << 20);
  StartThread();
  // The page is kept until the box has closed, because it is the one counted in PAGE(1); the
  // thread started above is the one in Thread(1).
  TPage* page = CreatePage24(8, 8, false);
  std::string text;
  Play(OpenAboutDialog, [&](TDialog& d) { text = Cp932ToUtf8(d.GetText(1007)); });
  ReleasePage(page, true);
  EXPECT_EQ(text,
            "ＱＵＥＮＯＲ　スクリプトエンジン\nBuild Sat Nov  3 18:56:48 2012\nCopyright (C) ＱＵＥＮＯＲ\n"
            "SPR(0) PAGE(1) EXTPAGE(0) CACHE(64M/0%)\nThread(1)");
}

TEST_F(AboutDialogTest, VerboseBoxStoresTheDevelopmentOptions) {
  WriteInt("LogNoVoice", 0);
  WriteInt("AutoOpenErrorLine", 1);
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "Editor", "gedit +%line% %fn%");
  Start();
  LoadHeldSettings();
  ForceScriptErrorMode(0);
  // Static, so that the lambdas below can write to them without a capture. A static is initialised
  // once only, hence the separate assignment.
  static std::string watch_seen, editor_seen;
  watch_seen = editor_seen = "-";
  TDialogServices s;
  s.set_watch_list = [](const std::string& t) { watch_seen = t; };
  s.set_editor_command = [](const std::string& t) { editor_seen = t; };
  SetDialogServices(s);
  std::vector<bool> shown;
  std::string editor_field;
  Play(OpenAboutDialog, [&](TDialog& d) {
    // Read before any click, so these are the values the box opens with. This test stores no
    // LogNoPic, and its box still comes up checked.
    for (i32 id : {1004, 1013, 1005, 1014, 1008, 1006}) shown.push_back(d.IsChecked(id));
    editor_field = d.GetText(1010);
    // Each click toggles a box: the first three go from off to on, and 1006, which opened checked,
    // goes off, so AutoOpenErrorLine is stored as 0. LogNoPic is not clicked and keeps its 1.
    PlayerClick(d, 1004);
    PlayerClick(d, 1013);
    PlayerClick(d, 1008);
    PlayerClick(d, 1006);
    PlayerType(d, 1011, "@M_score@GLOBAL,#flag@CONFIG");
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"ABOUTDIALOG_DEBUG"});
  // ReprotNoVoice 0, LogNoVoice 0, ReprotNoPic 0, LogNoPic 1, FastVoicePlay 0, AutoOpenErrorLine 1.
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, false, true}));
  EXPECT_EQ(editor_field, "gedit +%line% %fn%");
  const struct {
    const char* name;
    i32 value;
  } stored[] = {{"ReprotNoVoice", 1}, {"LogNoVoice", 1}, {"FastVoicePlay", 1}, {"AutoOpenErrorLine", 0}, {"LogNoPic", 1}};
  for (const auto& e : stored) EXPECT_EQ(ReadInt(e.name, -1), e.value) << e.name;
  EXPECT_EQ(GetReprotNoVoice(), 1);
  EXPECT_EQ(GetFastVoicePlay(), 1);
  EXPECT_EQ(GetAutoOpenErrorLine(), 0);
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "?"), "@M_score@GLOBAL,#flag@CONFIG");
  EXPECT_EQ(watch_seen, "@M_score@GLOBAL,#flag@CONFIG");
  // Nothing was typed into the editor field; OK hands over the text it was filled with.
  EXPECT_EQ(editor_seen, "gedit +%line% %fn%");
  // Esc stores nothing.
  WriteInt("ReprotNoVoice", 0);
  Play(OpenAboutDialog, [](TDialog& d) {
    PlayerClick(d, 1004);
    PlayerEscape(d);
  });
  EXPECT_EQ(ReadInt("ReprotNoVoice", -1), 0);
}

TEST_F(AboutDialogTest, TheLinkOpensWebAddressesOnly) {
  const struct {
    const char* url;
    bool opens;
  } cases[] = {{"https://example.org/game", true}, {"notepad.exe", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // SetUp clears the records once per test, so each case has to clear them again.
    g_opened.clear();
    g_left_full_screen = 0;
    Start(std::string("URL ") + c.url + "\n");
    std::string shown;
    Play(OpenAboutDialog, [&](TDialog& d) {
      shown = d.GetText(1012);
      PlayerClick(d, 1012);
    });
    EXPECT_EQ(shown, c.url);
    EXPECT_EQ(g_opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    // A click leaves full screen first; an empty link takes no click.
    EXPECT_EQ(g_left_full_screen, c.url[0] ? 1 : 0);
  }
}

TEST_F(AboutDialogTest, SupportTextBreaksItsLinesAtTheMarks) {
  const struct {
    const char* str;
    const char* shown;
  } cases[] = {
      {"一行目▼二行目▼三行目", "一行目\n二行目\n三行目"},
      {"▼", "\n"},
      {"表▼示", "表\n示"},  // 0x955C: a trail byte that is a backslash
      {"印なし", "印なし"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.str);
    g_opened.clear();
    // The text is converted as a whole to code page 932, so the mark and the characters around it
    // reach the box as two-byte characters. A search byte by byte could mistake a trail byte for
    // something else.
    Start(Utf8ToCp932(std::string("SUPPORTURL https://example.org/help\nSUPPORTSTR ") + c.str + "\n"));
    std::string text;
    Play(OpenSupportDialog, [&](TDialog& d) {
      text = Cp932ToUtf8(d.GetText(1060));
      PlayerClick(d, 1012);
      PlayerClick(d, kDialogOk);
    });
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(g_opened, std::vector<std::string>{"https://example.org/help"});
  }
  EXPECT_EQ(dialogs_.shown.back(), "USERSUPPORT");
}

}  // namespace
}  // namespace quenor::shelltest
