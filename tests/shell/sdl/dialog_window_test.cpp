// The engine's dialogs in the real SDL window under a virtual X server: each one opened, driven
// by the pointer and keys through SDL's queue, photographed (test-artifacts/dialogs/*.png in
// the build folder), and what it stored checked: the values after OK, nothing after Cancel or
// a right click, the reset button's env defaults.
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/main_window.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/sdl/dialog_imgui.h"
#include "platform/sdl/display_sdl.h"
#include "platform/sdl/imgui_host.h"
#include "platform/sdl/scripted_keys.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/dialog_settings.h"
#include "shell/display_mode.h"
#include "shell/lifecycle.h"
#include "shell/shell_test_util.h"
#include "shell/syscall_modules.h"
#include "vm/lib_calls.h"
#include "vm/script_errors.h"

namespace quenor::shelltest {
namespace {

constexpr int kGap = 6;            // frames between two of the player's actions
constexpr int kFrameLimit = 3000;  // a dialog the script never closes fails instead of hanging

// --- the scripted player: one action every few frames, pointer clicks aimed at controls ---
struct Player {
  std::vector<std::function<void()>> actions;
  size_t next = 0;
  int frame = 0;
  int next_at = 8;  // the first action once the dialog has settled
  int press_at = -1;
  int press_x = 0, press_y = 0;
  u8 press_button = SDL_BUTTON_LEFT;
  int release_at = -1;  // a key held for two frames, so that a frame sees it down
  SDL_Scancode release_key = SDL_SCANCODE_UNKNOWN;
  std::vector<std::string> failures;
  SDL_Renderer* renderer = nullptr;
};
Player g;

SDL_Window* Window() { return GetSdlWindow(MainSdlWindowId()); }

void PushButton(int x, int y, u8 button) {
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(Window());
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

// The pointer goes there now; the button goes down two frames later, once SDL has seen it move.
void AimAndPress(int x, int y, u8 button = SDL_BUTTON_LEFT) {
  SDL_WarpMouseInWindow(Window(), x, y);
  g.press_at = g.frame + 2;
  g.press_x = x;
  g.press_y = y;
  g.press_button = button;
}

void Fail(const std::string& what) {
  g.failures.push_back(what);
  // So that the dialog ends all the same.
  scripted::PushKey(SDL_SCANCODE_ESCAPE, true);
  g.release_at = g.frame + 2;
  g.release_key = SDL_SCANCODE_ESCAPE;
}

std::function<void()> Click(i32 id, float fx = 0.5f, u8 button = SDL_BUTTON_LEFT) {
  return [=] {
    SDL_Rect r;
    if (!DialogControlRect(id, &r)) return Fail("control " + std::to_string(id) + " was not drawn");
    AimAndPress(r.x + static_cast<int>(r.w * fx), r.y + r.h / 2, button);
  };
}
// A check box or radio button is clicked on its box, at its left.
std::function<void()> Tick(i32 id) {
  return [=] {
    SDL_Rect r;
    if (!DialogControlRect(id, &r)) return Fail("control " + std::to_string(id) + " was not drawn");
    AimAndPress(r.x + 8, r.y + r.h / 2);
  };
}
std::function<void()> ClickItem(i32 id, i32 index) {
  return [=] {
    SDL_Rect r;
    if (!DialogItemRect(id, index, &r)) return Fail("item " + std::to_string(index) + " of " + std::to_string(id) + " was not drawn");
    AimAndPress(r.x + r.w / 2, r.y + r.h / 2);
  };
}
// The pointer jumps onto the item and the button goes down at once, before a frame has seen
// the pointer there.
std::function<void()> SnapClickItem(i32 id, i32 index) {
  return [=] {
    SDL_Rect r;
    if (!DialogItemRect(id, index, &r)) return Fail("item " + std::to_string(index) + " of " + std::to_string(id) + " was not drawn");
    SDL_WarpMouseInWindow(Window(), r.x + r.w / 2, r.y + r.h / 2);
    PushButton(r.x + r.w / 2, r.y + r.h / 2, SDL_BUTTON_LEFT);
  };
}
std::function<void()> Key(SDL_Scancode sc) {
  return [=] {
    scripted::PushKey(sc, true);
    g.release_at = g.frame + 2;
    g.release_key = sc;
  };
}

// A check made in the middle of a script (a failure also closes the dialog).
std::function<void()> Expect(std::function<bool()> what, std::string message) {
  return [=] {
    if (!what()) Fail(message);
  };
}

std::string ArtifactDir() {
  const std::string dir = std::string(QUENOR_BINARY_DIR) + "/test-artifacts/dialogs";
  std::filesystem::create_directories(dir);
  return dir;
}

struct Shot {
  int w = 0, h = 0;
  std::vector<u32> argb;
  u32 At(int x, int y) const { return argb[static_cast<size_t>(y) * w + x]; }
};
std::vector<std::pair<std::string, Shot>> g_shots;

// Photographs the frame being shown and keeps it as a PNG named after the dialog.
std::function<void()> Photograph(std::string name) {
  return [name] {
    Shot s;
    SDL_GetRendererOutputSize(g.renderer, &s.w, &s.h);
    s.argb.assign(static_cast<size_t>(s.w) * s.h, 0);
    if (SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s.argb.data(), s.w * 4) != 0)
      return Fail("the frame could not be read");
    std::vector<u8> rgb(static_cast<size_t>(s.w) * s.h * 3);
    for (size_t i = 0; i < s.argb.size(); ++i) {
      rgb[i * 3] = static_cast<u8>(s.argb[i] >> 16);
      rgb[i * 3 + 1] = static_cast<u8>(s.argb[i] >> 8);
      rgb[i * 3 + 2] = static_cast<u8>(s.argb[i]);
    }
    const std::string path = ArtifactDir() + "/" + name + ".png";
    if (!stbi_write_png(path.c_str(), s.w, s.h, 3, rgb.data(), s.w * 3)) Fail("cannot write " + path);
    g_shots.emplace_back(name, std::move(s));
  };
}

void BeforePresent(WindowId, SDL_Renderer* r) {
  if (!ImGuiModalUp()) return;
  g.renderer = r;
  if (++g.frame > kFrameLimit) {
    std::fputs("a dialog was never closed by its scripted player\n", stderr);
    std::abort();
  }
  if (g.release_at >= 0 && g.frame >= g.release_at) {
    g.release_at = -1;
    scripted::PushKey(g.release_key, false);
  }
  if (g.press_at >= 0 && g.frame >= g.press_at) {
    g.press_at = -1;
    PushButton(g.press_x, g.press_y, g.press_button);
  }
  if (g.frame >= g.next_at && g.next < g.actions.size()) {
    g.actions[g.next++]();
    g.next_at = g.frame + kGap;
  }
}

// Plays `actions` on the next dialog (the last of them should close it).
void Script(std::vector<std::function<void()>> actions) {
  // A key that closed the last dialog is let go first.
  if (g.release_at >= 0) scripted::PushKey(g.release_key, false);
  g = Player{};
  g.actions = std::move(actions);
  SetSdlBeforePresentHook(&BeforePresent);
}

int Luminance(u32 p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

std::vector<i32> g_music;  // the master volumes the playing music got

class DialogWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    if (!std::getenv("QUENOR_DIALOG_WINDOW")) GTEST_SKIP() << "run by DialogWindow.ThroughXvfb";
    ShellTest::SetUp();
    UseEnv(Utf8ToCp932("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\nMUSICVOL 400\nVOICEVOL 900\nSOUNDVOL 300\n"
                       "ISPLAYSOUND 0\nCTRLKEYDEF 1\nURL https://example.org/game\n"
                       "SUPPORTURL https://example.org/support\nSUPPORTSTR 一行目▼二行目\nFITTOSCREEN 1\n"));
    LoadHeldSettings();
    ForceScriptErrorMode(0);
    LoadUserSettings();
    RegisterAllSyscalls();
    StartThread();
    // After the audio calls' registration, which installs the audio layer's hook.
    TUserSettingsHooks h;
    h.apply_music_master = [](i32 v) { g_music.push_back(v); };
    SetUserSettingsHooks(h);
    TDialogServices s;
    s.open_link = [](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    s.ctrl_held = [] { return false; };
    SetDialogServices(s);

    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(InstallSdlWindowBackend()) << SDL_GetError();
    WindowDesc d;
    d.title = "dialogs";
    d.width = 640;
    d.height = 480;
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    ASSERT_NE(win_, 0u);
    SetMainWindow(win_);
    InstallInWindowDialogBackend();
    InstallSdlDisplayBackend();
    // The screen dialogs reach the display layer as in the program.
    ResetDisplayModeForTests();
    InstallDisplayModeServices();
    InstallSettingDialogs();
    SetGameSize(640, 480, 0);
    ProcessPendingMessages();
  }
  void TearDown() override {
    if (!std::getenv("QUENOR_DIALOG_WINDOW")) return;
    SetSdlBeforePresentHook(nullptr);
    SetDialogBackend(nullptr);
    SetDisplayBackend(nullptr);
    ResetDisplayModeForTests();
    ResetRuntimeServicesForTests();
    ResetLibraryServices();
    ResetCommandHookForTests();
    ImGuiHostShutdown();
    SetMainWindow(0);
    UninstallSdlWindowBackend();
    ReleaseHeld();
    ResetSettingDialogsForTests();
    ForceScriptErrorMode(-1);
    ShellTest::TearDown();
  }
  // Opens the dialog with the script; no action may have missed its control.
  i32 Run(i32 (*open)(), std::vector<std::function<void()>> actions) {
    Script(std::move(actions));
    const i32 r = open();
    EXPECT_TRUE(g.failures.empty()) << g.failures.front();
    EXPECT_EQ(g.next, g.actions.size()) << "the dialog closed before the script ended";
    return r;
  }
  WindowId win_ = 0;
  static inline std::vector<std::string> opened_;
};

TEST_F(DialogWindowTest, UnderX) {

  // Sound: the music slider plays live; OK stores the sliders and boxes.
  g_music.clear();
  EXPECT_EQ(Run(OpenVolumeDialog, {Photograph("volumeconfig"), Click(1001, 0.25f), Tick(1006), Click(1)}), kDialogOk);
  ASSERT_FALSE(g_music.empty());
  const i32 live = g_music.back();
  EXPECT_NEAR(live, 250, 40);
  EXPECT_EQ(ReadInt("MusicVolume", -1), live);
  EXPECT_EQ(ReadInt("PlayMusic", -1), 0);
  EXPECT_EQ(ReadInt("SoundVolume", -1), 300);
  // A right click cancels: nothing is stored and the music gets its stored volume back (0: off).
  WriteInt("MusicVolume", 111);
  WriteInt("PlayMusic", 1);
  LoadUserSettings();
  g_music.clear();
  EXPECT_EQ(Run(OpenVolumeDialog, {Click(1001, 0.9f), Tick(1004), Click(1003, 0.5f, SDL_BUTTON_RIGHT)}), kDialogCancel);
  EXPECT_EQ(ReadInt("MusicVolume", -1), 111);
  EXPECT_EQ(ReadInt("TalkMale", -1), 1);
  ASSERT_GE(g_music.size(), 2u);
  EXPECT_EQ(g_music.back(), 111);
  // The reset button puts the env defaults up; OK stores them.
  EXPECT_EQ(Run(OpenVolumeDialog, {Click(1000), Photograph("volumeconfig-reset"), Key(SDL_SCANCODE_RETURN)}), kDialogOk);
  EXPECT_EQ(ReadInt("MusicVolume", -1), 400);
  EXPECT_EQ(ReadInt("VoiceVolume", -1), 900);
  EXPECT_EQ(ReadInt("SoundVolume", -1), 300);
  EXPECT_EQ(ReadInt("PlaySound", -1), 0);

  // Speed: the text slider near its right end, the Ctrl box off; Esc afterwards stores nothing.
  EXPECT_EQ(Run(OpenSpeedDialog, {Photograph("speedconfig"), Click(1002, 0.98f), Tick(1004), Click(1)}), kDialogOk);
  EXPECT_GT(ReadInt("MojiSpeed", -1), 4700);
  EXPECT_EQ(ReadInt("FastModeFlg_AR", -1), 1);
  EXPECT_EQ(Run(OpenSpeedDialog, {Click(1001, 0.02f), Key(SDL_SCANCODE_ESCAPE)}), kDialogCancel);
  EXPECT_EQ(ReadInt("EffectSpeed", -1), 1000);
  // Its reset: the env defaults (1000) and the Ctrl box checked again, as CTRLKEYDEF 1 has it.
  EXPECT_EQ(Run(OpenSpeedDialog, {Tick(1004), Click(1000), Click(1)}), kDialogOk);
  EXPECT_EQ(ReadInt("MojiSpeed", -1), 1000);
  EXPECT_EQ(ReadInt("FastModeFlg_AR", -1), 1);

  // Where the pointer puts a slider: its ends are the ranges' ends (per-mille volumes, speeds
  // up to 5000), its middle about half.
  const struct {
    i32 (*open)();
    i32 slider;
    float at;
    const char* stored;
    i32 value, slack;
  } slides[] = {
      {OpenVolumeDialog, 1002, 0.0f, "VoiceVolume", 0, 0},      {OpenVolumeDialog, 1003, 0.995f, "SoundVolume", 1000, 0},
      {OpenVolumeDialog, 1001, 0.5f, "MusicVolume", 500, 20},   {OpenSpeedDialog, 1001, 0.0f, "EffectSpeed", 0, 0},
      {OpenSpeedDialog, 1003, 0.995f, "AutoSpeed", 5000, 0},    {OpenSpeedDialog, 1002, 0.5f, "MojiSpeed", 2500, 100},
  };
  for (const auto& c : slides) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Run(c.open, {Click(c.slider, c.at), Click(1)}), kDialogOk);
    EXPECT_NEAR(ReadInt(c.stored, -1), c.value, c.slack);
  }

  // Voices: names from the script, one voice off.
  Call("voice_setup_set_names", {S(SJ("太郎")), S(SJ("花子")), S(SJ("次郎"))});
  Call("voice_setup_set_groups", {S(SJ("主要人物"))});
  EXPECT_EQ(Run(OpenVoiceSetupDialog, {Photograph("voice_setup"), Tick(1005), Click(1)}), kDialogOk);
  EXPECT_EQ(ReadInt("VoiceSetupLvl1", -1), 0);
  EXPECT_EQ(ReadInt("VoiceSetupLvl0", -1), 1000);

  // Font: the second face of the list, the sample painted by the engine's text renderer.
  SetMessageFont(SJ("IPAゴシック"), 1);
  EXPECT_EQ(Run(OpenFontDialog, {Photograph("selfont"), Click(1009), ClickItem(1009, 1), Photograph("selfont-chosen"), Click(1)}),
            kDialogOk);
  EXPECT_NE(std::string(GetMessageFontName()), SJ("IPAゴシック"));
  EXPECT_FALSE(std::string(GetMessageFontName()).empty());

  // Extra settings.
  EXPECT_EQ(Run(OpenExtraSetupDialog, {Photograph("extrasetup"), Tick(1076), Tick(1004), Click(1)}), kDialogOk);
  EXPECT_EQ(ReadInt("WindowColor", -1), 3);
  EXPECT_EQ(ReadInt("HOnseiMale", -1), 1);

  // The configuration dialog: each tab photographed, a change on the sound tab, the font tab
  // left shown; OK stores and remembers it.
  EXPECT_EQ(Run(OpenConfigDialog, {Photograph("config_all-system"), ClickItem(1048, 1), Photograph("config_all-sound"),
                                   Click(1062, 0.03f), ClickItem(1048, 2), Photograph("config_all-screen"),
                                   ClickItem(1048, 3), Photograph("config_all-font"), Tick(1008), Click(1)}),
            kDialogOk);
  EXPECT_EQ(ReadInt("CONFIG_LASTPAGE", -1), 3);
  EXPECT_LT(ReadInt("VoiceMusicdownVol", -1), 40);
  EXPECT_EQ(ReadInt("FontBold", -1), 1);
  // Its reset reaches the tab shown: the sound tab's env defaults, stored by OK.
  WriteInt("MusicVolume", 5);
  WriteInt("SoundVolume", 5);
  LoadUserSettings();
  EXPECT_EQ(Run(OpenConfigDialog, {ClickItem(1048, 1), Click(1000), Photograph("config_all-sound-reset"), Click(1)}), kDialogOk);
  EXPECT_EQ((std::vector<int>{ReadInt("MusicVolume", -1), ReadInt("VoiceVolume", -1), ReadInt("SoundVolume", -1),
                              ReadInt("VoiceMusicdownVol", -1), ReadInt("FontBold", -1)}),
            (std::vector<int>{400, 900, 300, 500, 1}));
  // Cancel on the configuration dialog stores nothing.
  WriteInt("FontBold", 0);
  EXPECT_EQ(Run(OpenConfigDialog, {Tick(1008), Click(2)}), kDialogCancel);
  EXPECT_EQ(ReadInt("FontBold", -1), 0);

  // Every tab in turn and back again shows its own page, whether the pointer rests on a tab
  // before the button goes down or arrives there from the last tab with the press (as a quick
  // hand does): the system page has its effect-speed slider and no ducking slider,
  // the sound page has that ducking slider, the screen page the window-mode radio, the font page the sample; no other page's
  // mark is drawn. The dialog opens on the system page.
  const auto shows = [](int tab) {
    return Expect(
        [tab] {
          SDL_Rect r;
          const bool marks[4] = {DialogControlRect(1001, &r) && !DialogControlRect(1062, &r), DialogControlRect(1062, &r),
                                 DialogControlRect(1054, &r), DialogControlRect(1100, &r)};
          for (int t = 0; t < 4; ++t)
            if (marks[t] != (t == tab)) return false;
          return true;
        },
        "tab " + std::to_string(tab) + " does not show its page");
  };
  for (const bool snap : {false, true}) {
    SCOPED_TRACE(snap ? "pointer and press together" : "pointer first");
    WriteInt("CONFIG_LASTPAGE", 0);
    std::vector<std::function<void()>> walk = {shows(0)};
    for (const int tab : {1, 2, 3, 0, 3, 2, 1, 0}) {
      walk.push_back(snap ? SnapClickItem(1048, tab) : ClickItem(1048, tab));
      walk.push_back(shows(tab));
    }
    walk.push_back(Click(2));
    EXPECT_EQ(Run(OpenConfigDialog, std::move(walk)), kDialogCancel);
  }

  // About (the development form): a box, the watch list typed in, the link.
  opened_.clear();
  EXPECT_EQ(Run(OpenAboutDialog, {Photograph("aboutdialog_debug"), Tick(1004), Click(1012), Click(1011),
                                  [] { scripted::PushText("@x@GLOBAL"); }, Photograph("aboutdialog_debug-typed"), Click(1)}),
            kDialogOk);
  EXPECT_EQ(ReadInt("ReprotNoVoice", -1), 1);
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "?"), "@x@GLOBAL");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/game"});
  // The quiet form: the product text only; its OK clears the development options set above.
  ForceScriptErrorMode(1);
  EXPECT_EQ(Run(OpenAboutDialog, {Photograph("aboutdialog"),
                                  Expect([] { SDL_Rect r; return !DialogControlRect(1004, &r); }, "the quiet box has option boxes"),
                                  Key(SDL_SCANCODE_RETURN)}),
            kDialogOk);
  ForceScriptErrorMode(0);
  EXPECT_EQ(ReadInt("ReprotNoVoice", -1), 0);
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "?"), "");

  // Support.
  EXPECT_EQ(Run(OpenSupportDialog, {Photograph("usersupport"), Click(1)}), kDialogOk);

  // Screen options: the display's mode (the virtual server has one, 1024x768) after the preset,
  // the stretch box on.
  EXPECT_EQ(Run(OpenScreenOptionDialog,
                {Photograph("screenoption"), Click(1009), Photograph("screenoption-modes"),
                 Expect([] { SDL_Rect r; return DialogItemRect(1009, 1, &r) && !DialogItemRect(1009, 2, &r); },
                        "the list is not the preset and the one display mode"),
                 ClickItem(1009, 1), Tick(1006), Click(1)}),
            kDialogOk);
  EXPECT_EQ(ReadInt("FullScreenFit", -1), 1);
  EXPECT_EQ(ReadInt("RegWidth3", -1), 1024);
  EXPECT_EQ(ReadInt("RegHeight3", -1), 768);
  EXPECT_EQ(GetFullScBits(), 24);
  // The display layer enters that mode the next time the game goes full screen.
  const TDisplayModeState& display = GetDisplayModeState();
  EXPECT_EQ((std::vector<i32>{display.chosen_w, display.chosen_h, display.bits, display.refresh_rate}),
            (std::vector<i32>{1024, 768, 24, GetFullScFreq()}));

  // Every dialog stood in the middle of the dimmed game window, with its own face.
  ASSERT_FALSE(g_shots.empty());
  for (const auto& [name, s] : g_shots) {
    SCOPED_TRACE(name);
    ASSERT_EQ(s.w, 640);
    int bright = 0, dark = 0;
    for (int y = 200; y < 280; ++y)
      for (int x = 240; x < 400; ++x) {
        const int lum = Luminance(s.At(x, y));
        if (lum > 600) ++bright;
        if (lum < 300) ++dark;
      }
    EXPECT_GT(bright, 160 * 80 / 3) << "no dialog face in the middle";
    EXPECT_LT(Luminance(s.At(2, 2)), 600) << "the game around the dialog is not dimmed";
  }
  // The tabs show different pages.
  auto shot = [&](const char* n) -> const Shot* {
    for (const auto& [name, s] : g_shots)
      if (name == n) return &s;
    return nullptr;
  };
  ASSERT_TRUE(shot("config_all-sound") && shot("config_all-font"));
  EXPECT_NE(shot("config_all-sound")->argb, shot("config_all-font")->argb);
  EXPECT_NE(shot("selfont")->argb, shot("selfont-chosen")->argb) << "the sample did not follow the list";
}

TEST(DialogWindow, ThroughXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_TRUE(scripted::RerunUnderXvfb("QUENOR_DIALOG_WINDOW", "DialogWindowTest.UnderX"));
}

}  // namespace
}  // namespace quenor::shelltest
