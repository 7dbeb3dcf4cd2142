// Set-up of the movie call tests: the audio call fixture with the movie calls registered, the
// null movie backend's clips as files of the game folder, a main window on the null window
// layer showing a front page, and readers of what the window shows.
#pragma once
#include <string>
#include <vector>

#include "audio/movie.h"
#include "channel_test_util.h"
#include "files/main_window.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "platform/movie.h"
#include "platform/window.h"
#include "shell/input.h"

namespace quenor::movietest {

using audiotest::AudioCallTest;

constexpr TColor kGameColor = 0x30A040;  // r | g << 8 | b << 16 of the game image

class MovieCallTest : public AudioCallTest {
 protected:
  void SetUp() override {
    AudioCallTest::SetUp();
    RegisterMovieSyscalls();
    ResetMoviesForTests();
    NullMovies().clips.clear();
    NullMovies().played.clear();
    SetMovieBackend(nullptr);
    old_dir_ = GetEngineCurrentDir();
    SetEngineCurrentDir(dir_.string());
    ClearMessageHooks();
    ResetWindowLayer();
    ResetPresenterForTests();
    ResetInputState();
    AddMessageHook(&InputHook);  // the hook table was emptied above
    LoadMoviePlayMethod();  // the first call of the run, with its crash check, is behind us
  }
  void TearDown() override {
    ResetMoviesForTests();
    NullMovies().clips.clear();
    NullMovies().played.clear();
    SetFrontPage(nullptr);
    ResetPresenterForTests();
    ResetCompositorForTests();
    ClearMessageHooks();
    SetMainWindow(0);
    ResetWindowLayer();
    ReleasePageAll();
    SetEngineCurrentDir(old_dir_);
    AudioCallTest::TearDown();
  }

  // A clip of the null backend as a file of the game folder (under `folder` when given).
  void AddMovie(const std::string& utf8_name, i32 w = 64, i32 h = 48, i64 duration = 2000, bool audio = false,
                const std::string& folder = "") {
    std::filesystem::path p = dir_;
    if (!folder.empty()) {
      p /= folder;
      std::filesystem::create_directories(p);
    }
    audiotest::WriteBytes(p / utf8_name, {0, 1, 2, 3});
    RefreshHostDirCache();
    NullMovieBackend::Clip c;
    c.name = utf8_name;
    c.info.width = w;
    c.info.height = h;
    c.info.duration_ms = duration;
    c.info.has_audio = audio;
    NullMovies().clips.push_back(c);
  }
  static void Method(i32 m) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), "MoviePlayMethod", m); }
  static std::vector<NullMovieBackend::Played>& Played() { return NullMovies().played; }

  // A main window of 640 x 480 showing a front page of the game colour.
  void OpenWindow() {
    WindowDesc d;
    d.title = "movie";
    d.width = 640;
    d.height = 480;
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    ASSERT_NE(win_, 0u);
    SetMainWindow(win_);
    front_ = CreatePage24(640, 480, true);
    ASSERT_NE(front_, nullptr);
    for (i32 y = 0; y < 480; ++y)
      for (i32 x = 0; x < 640; ++x) {
        u8* p = front_->Row(y) + 3 * x;
        p[0] = ColorB(kGameColor), p[1] = ColorG(kGameColor), p[2] = ColorR(kGameColor);
      }
    SetFrontPage(front_);
  }
  // Paints the window and returns the B,G,R bytes it shows at (x, y).
  std::vector<u8> Shown(int x, int y) {
    InvalidateAppWindow(win_);
    ProcessPendingMessages();
    const NullWindowBackend::WindowImage* im = NullWindow().FindImage(win_);
    if (!im || x < 0 || y < 0 || x >= im->width || y >= im->height) return {};
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(im->width) + static_cast<size_t>(x)) * 3;
    return {im->pixels[at], im->pixels[at + 1], im->pixels[at + 2]};
  }
  static std::vector<u8> Game() { return {ColorB(kGameColor), ColorG(kGameColor), ColorR(kGameColor)}; }
  // The colour of picture `index` of a null clip.
  static std::vector<u8> Picture(i64 index) {
    return {static_cast<u8>(index & 0xFF), static_cast<u8>(index >> 8), kNullMovieRed};
  }

  TValue SU(const char* utf8) { return S(Utf8ToCp932(utf8).c_str()); }

  std::string old_dir_;
  WindowId win_ = 0;
  TPage* front_ = nullptr;
};

}  // namespace quenor::movietest
