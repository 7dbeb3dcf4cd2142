// Setting accessors: env defaults and not-read markers, registry clamps, screen class, movie method.
#include <gtest/gtest.h>

#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "files/settings.h"
#include "files_test_util.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using testing_files::FilesTest;

// Reg and RegRead use the two names that GetRegGlobal and GetRegLocal give without an env key, so
// they work on the same settings tree as the accessors as long as a test's env text sets neither
// REG_GLOBAL nor REG_LOCAL.
class AccessorsTest : public FilesTest {
 protected:
  // A failed ASSERT here leaves only this helper; the calling test runs on with the old stored
  // value.
  void Reg(const char* name, int v) { ASSERT_EQ(WriteSettingInt("QUENOR_SYSTEM", "QUENOR_RUNTIME", name, v), 0); }
  // The odd default tells a missing value from a stored 0 or -1.
  int RegRead(const char* name) { return ReadSettingInt("QUENOR_SYSTEM", "QUENOR_RUNTIME", name, -12345); }
};

// One integer getter, the env key it reads and its result when the key is absent.
struct EnvCase {
  int (*get)();
  const char* key;
  int def;
};

// A getter fits this table only if it hands the env number through unchanged, since the caching
// test expects 7 back from "KEY 7". One that derives its result, such as GetDefaultIsWide, needs a
// test of its own.
const EnvCase kEnvCases[] = {
    {GetClientWidth, "CLIENT_WIDTH", 640},       {GetClientHeight, "CLIENT_HEIGHT", 480},
    {GetSpaceIndent, "SPACEINDENT", 1},          {GetIndentOffset, "INDENTOFFSET", 0},
    {GetNamePopup, "NAMEPOPUP", 1},              {GetVukaMenu, "VUKAMENU", 0},
    {GetKinsokuType, "KINSOKU_TYPE", 0},         {GetDefaultEffectSpeed, "EFFECTSPEED", 1000},
    {GetDefaultMojiSpeed, "MOJISPEED", 1000},    {GetDefaultAutoSpeed, "AUTOSPEED", 1000},
    {GetDefaultMusicVol, "MUSICVOL", 650},       {GetDefaultVoiceVol, "VOICEVOL", 1000},
    {GetDefaultSoundVol, "SOUNDVOL", 650},       {GetDefaultTalkMale, "ISTALKMALE", 1},
    {GetDefaultTalkFemale, "ISTALKFEMALE", 1},   {GetDefaultPlayMusic, "ISPLAYMUSIC", 1},
    {GetDefaultPlaySound, "ISPLAYSOUND", 1},     {GetGenderFree, "GENDERFREE", 0},
    {GetVoiceSkipDef, "VOICESKIPDEF", 0},        {GetNoUpdateOnWait0, "NOUPDATEONWAIT0", 0},
    {GetDefaultVoiceContinue, "ISVOICECONTINUE", 0}, {GetDefaultVoicePanning, "ISVOICEPANNING", 0},
    {GetCtrlKeyDef, "CTRLKEYDEF", 0},            {GetLoadSaveDisable, "LOADSAVEDISABLE", 0},
    {GetFontCacheSmart, "FONTCACHESMART", 0},    {GetIgnoreScreenMode, "IGNORESCREENMODE", 0},
    {GetHamideOut, "HAMIDEOUT", 1},              {GetDetectWideMonitor, "DETECTWIDEMONITOR", 1},
    {GetCapsMode, "CAPSMODE", 0},                {GetFitToScreen, "FITTOSCREEN", 0},
    {GetMovieMethod, "MOVIEMETHOD", 1},
};

TEST_F(AccessorsTest, EnvDefaultsValuesAndCaching) {
  for (const EnvCase& c : kEnvCases) EXPECT_EQ(c.get(), c.def) << c.key;
  EXPECT_STREQ(GetRegGlobal(), "QUENOR_SYSTEM");
  EXPECT_STREQ(GetRegLocal(), "QUENOR_RUNTIME");
  EXPECT_STREQ(GetTitleBar(), SJ("ＱＵＥＮＯＲ　スクリプトエンジン"));
  EXPECT_EQ(GetAltGender(), nullptr);
  // Every key is read from the env, once.
  for (const EnvCase& c : kEnvCases) {
    // The defaults were already read above; without the reset a value held from then could hide
    // the new text.
    ResetAccessorsForTests();
    SetEnvTextForTests(std::string(c.key) + " 7\n");
    EXPECT_EQ(c.get(), 7) << c.key;
    SetEnvTextForTests(std::string(c.key) + " 9\n");
    EXPECT_EQ(c.get(), 7) << c.key << " is cached";
  }
  ResetAccessorsForTests();
  SetEnvTextForTests("INDENTOFFSET -5\nSPACEINDENT -1\nALTGENDER Male\nTITLEBAR My|Game\n");
  EXPECT_EQ(GetIndentOffset(), -5);  // -1 is no marker for this one
  EXPECT_EQ(GetSpaceIndent(), -1);
  SetEnvTextForTests("SPACEINDENT 3\n");
  EXPECT_EQ(GetSpaceIndent(), 3);  // a value equal to the marker is read again
  // Neither string has been read since the last reset, so these are first reads; the bar in the
  // title comes back as a space.
  SetEnvTextForTests("INDENTOFFSET -5\nALTGENDER Male\nTITLEBAR My|Game\n");
  EXPECT_STREQ(GetAltGender(), "Male");
  EXPECT_STREQ(GetTitleBar(), "My Game");
}

TEST_F(AccessorsTest, DefaultIsWideFollowsTheGameShape) {
  // Without keys the 640 x 480 defaults make a 4:3 game, which gives 1, as does 1280 x 960. A 1280
  // x 720 game gives 0, unless DEFAULTISWIDE sets the value outright.
  struct Case {
    const char* env;
    int want;
  } cases[] = {{"", 1}, {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 0}, {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 960\n", 1},
               {"CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\nDEFAULTISWIDE 1\n", 1}};
  for (const Case& c : cases) {
    ResetAccessorsForTests();
    SetEnvTextForTests(c.env);
    EXPECT_EQ(GetDefaultIsWide(), c.want) << c.env;
  }
}

// The hooks in these tests capture nothing, so they record into namespace-scope variables. These
// outlive a test and must be cleared before use.
std::vector<int> g_greyed;

TEST_F(AccessorsTest, LoadSaveDisableGreysTheMenuOnItsFirstRead) {
  g_greyed.clear();
  SetMenuItemEnableHook([](int item, bool enabled) {
    if (!enabled) g_greyed.push_back(item);
  });
  SetEnvTextForTests("LOADSAVEDISABLE 1\n");
  EXPECT_EQ(GetLoadSaveDisable(), 1);
  EXPECT_EQ(GetLoadSaveDisable(), 1);
  // Comparing the whole list checks the order and also that the second read greyed nothing: a
  // repeat would leave eight entries.
  EXPECT_EQ(g_greyed, (std::vector<int>{40009, 40010, 40011, 40012}));
}

TEST_F(AccessorsTest, HeldSettingsClampAndDefaults) {
  // NANIDO is held to 0..4 (9 becomes 4, -3 becomes 0) and GameSpeed to 0..3; the other rows must
  // come back as stored.
  struct Case {
    const char* name;
    int stored;
    int (*get)();
    int want;
  } cases[] = {
      {"NANIDO", 9, GetNanido, 4},       {"NANIDO", -3, GetNanido, 0},     {"NANIDO", 2, GetNanido, 2},
      {"GameSpeed", 7, GetGameSpeed, 3}, {"GameSpeed", -1, GetGameSpeed, 0},
      {"FullScFreq", 75, GetFullScFreq, 75}, {"LogNoVoice", 0, GetLogNoVoice, 0},
      {"ReprotNoPic", 5, GetReprotNoPic, 5},
  };
  for (const Case& c : cases) {
    ResetAccessorsForTests();
    Reg(c.name, c.stored);
    // The load has to follow the write to the store, or the getters would not see this row's
    // value.
    LoadHeldSettings();
    EXPECT_EQ(c.get(), c.want) << c.name << " " << c.stored;
  }
  ResetAccessorsForTests();
  // Removes what the rows above stored, so the load below finds nothing and the defaults show.
  DeleteSettingsTree("QUENOR_SYSTEM", "QUENOR_RUNTIME");
  LoadHeldSettings();
  EXPECT_EQ(GetNanido(), 1);
  EXPECT_EQ(GetGameSpeed(), 1);
  EXPECT_EQ(GetLogNoVoice(), 1);
  EXPECT_EQ(GetLogNoPic(), 1);
  EXPECT_EQ(GetReprotNoVoice(), 0);
  EXPECT_EQ(GetAutoOpenErrorLine(), 1);
  Reg("FastVoicePlay", 1);
  LoadHeldSettings();
  EXPECT_EQ(GetFastVoicePlay(), 1);
  // The stored 1 is still held, yet the getter gives 0 with no new load: the mode is asked when
  // the value is read.
  SetScriptErrorModeHook([] { return 1; });
  EXPECT_EQ(GetFastVoicePlay(), 0);
  SetFullScFreq(60);
  EXPECT_EQ(GetFullScFreq(), 60);
}

TEST_F(AccessorsTest, RegistrySizesClamp) {
  // 0 is kept as it is and does not go up to the minimum. Other values are held between 640
  // (width) or 480 (height) and 2560, so 300 gives 640 and 480, and -4 does the same.
  struct Case {
    int stored, width, height;
  } cases[] = {{0, 0, 0}, {300, 640, 480}, {5000, 2560, 2560}, {800, 800, 800}, {-4, 640, 480}};
  // No reset runs between rows, so the getters must follow the store at every call.
  for (const Case& c : cases) {
    Reg("RegWidth3", c.stored);
    Reg("RegHeight3", c.stored);
    EXPECT_EQ(GetRegWidth3(), c.width) << c.stored;
    EXPECT_EQ(GetRegHeight3(), c.height) << c.stored;
  }
}

int g_screen_w, g_screen_h;

// The primary screen measures g_screen_w x g_screen_h.
void UseFakeScreen() {
  SetPrimaryScreenSizeHook([](int* w, int* h) {
    *w = g_screen_w;
    *h = g_screen_h;
    // True reports a measured screen, even for the row whose height is 0; the accessors have to
    // cope with that size themselves.
    return true;
  });
}

TEST_F(AccessorsTest, MonitorClassWideModeAndShrinkLevel) {
  UseFakeScreen();
  // 1280 x 1024 (1.25) and 1024 x 768 (1.33) are class 0, 1280 x 800 (1.6) is class 1, and 1920 x
  // 1080 and 1366 x 768 (about 1.78) are class 2. With a height of 0 both the class and the
  // reported width are 0.
  struct Case {
    int w, h, cls;
  } classes[] = {{1920, 1080, 2}, {1280, 1024, 0}, {1280, 800, 1}, {1024, 768, 0}, {1366, 768, 2}, {1000, 0, 0}};
  for (const Case& c : classes) {
    ResetAccessorsForTests();
    // The reset also drops the screen hook, so it has to be set again for each row.
    UseFakeScreen();
    g_screen_w = c.w;
    g_screen_h = c.h;
    EXPECT_EQ(GetMonitorAspectClass(), c.cls) << c.w << "x" << c.h;
    EXPECT_EQ(GetPrimaryScreenWidth(), c.h > 0 ? c.w : 0);
  }
  // A screen too narrow for the game forces a least level: a 1280 game gets 1 on a 1200 screen and
  // 2 on a 1000 one, while a stored 3 stays 3. On a 1600 screen the stored level stands. The 800
  // game gets 0 even with 3 stored.
  struct Shrink {
    const char* env;
    int screen_w, stored, want;
  } shrinks[] = {
      {"CLIENT_WIDTH 800\n", 1000, 3, 0},       {"CLIENT_WIDTH 1280\n", 1600, 0, 0},
      {"CLIENT_WIDTH 1280\n", 1600, 3, 3},      {"CLIENT_WIDTH 1280\n", 1200, 0, 1},
      {"CLIENT_WIDTH 1280\n", 1000, 0, 2},      {"CLIENT_WIDTH 1280\n", 1000, 3, 3},
  };
  for (const Shrink& s : shrinks) {
    ResetAccessorsForTests();
    UseFakeScreen();
    g_screen_w = s.screen_w;
    g_screen_h = 800;
    SetEnvTextForTests(s.env);
    Reg("RegSyukusyou", s.stored);
    EXPECT_EQ(GetRegSyukusyou(), s.want) << s.env << s.screen_w << " " << s.stored;
  }
  // A screen that cannot be measured forces no level.
  ResetAccessorsForTests();
  // The hook is left unset on purpose: with the last row's 1000 wide screen still in place the
  // level would be 2.
  SetEnvTextForTests("CLIENT_WIDTH 1280\n");
  Reg("RegSyukusyou", 0);
  EXPECT_EQ(GetRegSyukusyou(), 0);
  EXPECT_EQ(GetMonitorAspectClass(), 0);
  // Wide full screen: 0 on a 4:3-like screen; the class by default unless the game is wide.
  struct Wide {
    // With nothing stored, a 1280 x 720 game takes the screen's class, while the default 640 x 480
    // game gets 0 even on 1920 x 1080.
    int w, h;
    const char* env;
    int want;
  } wides[] = {{1280, 1024, "", 0}, {1920, 1080, "", 0}, {1920, 1080, "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 2},
               {1280, 800, "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 1}};
  for (const Wide& w : wides) {
    ResetAccessorsForTests();
    UseFakeScreen();
    g_screen_w = w.w;
    g_screen_h = w.h;
    SetEnvTextForTests(w.env);
    DeleteSettingsTree("QUENOR_SYSTEM", "QUENOR_RUNTIME");
    EXPECT_EQ(GetFullScWide5(), w.want) << w.w << "x" << w.h << " " << w.env;
  }
}

int g_movie_method = -1;

TEST_F(AccessorsTest, MoviePlayMethodStepsDownAfterACrash) {
  // After a crash MOVIEMETHOD 1 steps from 1 to 2 to 0, and MOVIEMETHOD 0 from 2 to 1 to 0; 0
  // stays, and so does the unknown 7. A missing value is not the usual default stepped down: with
  // MOVIEMETHOD 1 it gives 2 normally and 1 after a crash, with MOVIEMETHOD 0 the reverse.
  struct Case {
    int movie_env;  // MOVIEMETHOD
    int stored;     // -1: missing
    int crash;
    int want;
  } cases[] = {
      {1, 2, 1, 0}, {1, 1, 1, 2}, {1, 0, 1, 0}, {1, -1, 1, 1}, {1, 7, 1, 7},
      {0, 2, 1, 1}, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, -1, 1, 2},
      {1, -1, 0, 2}, {0, -1, 0, 1}, {1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    ResetAccessorsForTests();
    SetMoviePlayMethodHook([](int m) { g_movie_method = m; });
    DeleteSettingsTree("QUENOR_SYSTEM", "QUENOR_RUNTIME");
    SetEnvTextForTests("MOVIEMETHOD " + std::to_string(c.movie_env) + "\n");
    if (c.stored >= 0) Reg("MoviePlayMethod", c.stored);
    Reg("AbnormalMovieTerminateFlg", c.crash);
    // Cleared so that a load that never calls the hook fails the check below.
    g_movie_method = -1;
    SCOPED_TRACE(testing::Message() << c.movie_env << " " << c.stored << " " << c.crash);
    EXPECT_EQ(LoadMoviePlayMethod(), c.want);
    EXPECT_EQ(g_movie_method, c.want);
    EXPECT_EQ(RegRead("AbnormalMovieTerminateFlg"), 0);
    // Only the first call in the process steps down.
    Reg("AbnormalMovieTerminateFlg", 1);
    // In the last row the first call saw no crash; a step taken now would turn its 1 into 2.
    EXPECT_EQ(LoadMoviePlayMethod(), c.want);
  }
}

int g_joy_sticks = -1;
int g_checked_item = 0;
bool g_checked = false;
int g_fit = -1;
std::string g_caption;

TEST_F(AccessorsTest, SettersAndCaptions) {
  SetJoystickSelectHook([](int n) { g_joy_sticks = n; });
  SetMenuItemCheckHook([](int item, bool on) {
    g_checked_item = item;
    g_checked = on;
  });
  SetJoyUse(2);
  EXPECT_EQ(g_joy_sticks, 2);
  EXPECT_EQ(g_checked_item, 40039);
  EXPECT_TRUE(g_checked);
  EXPECT_EQ(RegRead("JoyUse"), 2);
  SetJoyUse(0);
  EXPECT_FALSE(g_checked);

  SetFullScreenFitHook([](int n) { g_fit = n; });
  // -1 asks for the default: 0 without FITTOSCREEN, and 1 for the value 2 set below.
  SetFullScreenFit(-1);
  EXPECT_EQ(g_fit, 0);
  ResetAccessorsForTests();
  SetFullScreenFitHook([](int n) { g_fit = n; });
  SetEnvTextForTests("FITTOSCREEN 2\n");
  // With the store emptied, the 1 expected below can come only from the env text.
  DeleteSettingsTree("QUENOR_SYSTEM", "QUENOR_RUNTIME");
  SetFullScreenFit(-1);
  EXPECT_EQ(g_fit, 1);
  EXPECT_EQ(RegRead("FullScreenFit"), 1);

  std::string long_name(300, 'o');
  // The result counts the ending null: 9 characters give 10. The 300 character name would need 301
  // and is cut to 260.
  EXPECT_EQ(SetNextStartScript("title.qno"), 10);
  EXPECT_EQ(GetNextStartScript(), "title.qno");
  EXPECT_EQ(SetNextStartScript(long_name.c_str()), 260);

  SetCaptionHook([](const char* t) { g_caption = t; });
  SetScriptPositionHook([](std::string* name, int* line) {
    *name = "C:\\game\\scenario\\start.qno";
    *line = 42;
    return true;
  });
  ShowScriptLineCaption();
  // The folders and the extension are taken off the script's path before the line number is added.
  EXPECT_EQ(g_caption, "start(42)");
  EXPECT_EQ(GetCurrentSourceName(), "start");
  EXPECT_EQ(GetCurrentSourceLine(), 42);
  ShowProgressCaption("ReleaseQuenor");
  EXPECT_EQ(g_caption, "ReleaseQuenor");
  // During a forced skip neither caption call may reach the hook, so the last text stays.
  SetForcedSkipHook([] { return true; });
  ShowProgressCaption("hidden");
  ShowScriptLineCaption();
  EXPECT_EQ(g_caption, "ReleaseQuenor");
}

}  // namespace
}  // namespace quenor
