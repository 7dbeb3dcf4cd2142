// The movie calls on the null movie backend: file lookup and its reports, the crash flag, the
// three methods with their volume rules, the movie window's replay, stop-audio, the wait, hiding,
// the picture over the game image and clicks on it, and texture movies on the wall clock with
// their page's release by others.
#include <cmath>

#include "movie_test_util.h"

namespace quenor::movietest {
namespace {

using audiotest::WriteBytes;

TEST_F(MovieCallTest, FilesAreFoundAsWrittenOrInTheMovieFolderElseReported) {
  AddMovie("op.mpg");
  AddMovie("オープニング.MPG", 64, 48, 2000, false, "movie");
  struct Case {
    const char* call;
    const char* name;  // UTF-8 as the script writes it (in CP932)
    bool plays;
    const char* error;
  } cases[] = {
      {"movie_play", "op.mpg", true, nullptr},
      {"movie_play", "OP.MPG", true, nullptr},                 // case does not matter
      {"movie_play", "オープニング.mpg", true, nullptr},       // "movie\" and a Japanese name
      {"movie_play", "movie\\オープニング.mpg", true, nullptr},
      {"movie_play", "none.mpg", false, "movie_play : ムービーファイル[none.mpg]が存在しません"},
      {"movie_play_loop", "none.mpg", false, "movie_play : ムービーファイル[none.mpg]が存在しません"},
      {"movie_play_range", "none.mpg", false, "movie_play : ムービーファイル[none.mpg]が存在しません"},
      {"movie_texture_play", "none.mpg", false, "movie_texture_play : ムービーファイル[none.mpg]が存在しません"},
      {"movie_texture_play", "op.mpg", true, nullptr},
  };
  Method(kMovieMethodWindow);
  for (const Case& c : cases) {
    Call("movie_stop");
    Played().clear();
    g_errors.clear();
    if (std::string(c.call) == "movie_play_range") Call(c.call, {SU(c.name), I(0), I(500)});
    else Call(c.call, {SU(c.name)});
    EXPECT_EQ(Played().size(), c.plays ? 1u : 0u) << c.call << " " << c.name;
    if (c.error) {
      ASSERT_EQ(ErrorsUtf8().size(), 1u) << c.name;
      EXPECT_NE(ErrorsUtf8()[0].find(c.error), std::string::npos) << ErrorsUtf8()[0];
    } else {
      EXPECT_TRUE(g_errors.empty()) << c.name;
    }
    EXPECT_EQ(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "AbnormalMovieTerminateFlg", -1), 0) << c.name;
  }
}

// Records the crash flag as the movie starts.
class FlagWatchingBackend : public MovieBackend {
 public:
  std::unique_ptr<MoviePlayer> OpenMovie(const std::string& path, std::string* error) override {
    flags.push_back(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "AbnormalMovieTerminateFlg", -1));
    return NullMovies().OpenMovie(path, error);
  }
  std::vector<int> flags;
};

TEST_F(MovieCallTest, TheCrashFlagStandsWhileAWindowMovieStartsAndASetFlagStopsEveryStart) {
  AddMovie("op.mpg");
  Method(kMovieMethodGraph);
  FlagWatchingBackend watch;
  SetMovieBackend(&watch);
  Call("movie_play", {S("op.mpg")});
  EXPECT_EQ(watch.flags, std::vector<int>{1});
  EXPECT_EQ(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "AbnormalMovieTerminateFlg", -1), 0);
  // A flag left set (a crash inside a movie) makes the window calls do nothing at all.
  Call("movie_stop");
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "AbnormalMovieTerminateFlg", "1");
  Call("movie_play", {S("none.mpg")});
  Call("movie_play", {S("op.mpg")});
  EXPECT_EQ(watch.flags.size(), 1u);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_EQ(ReadSettingInt(GetRegGlobal(), GetRegLocal(), "AbnormalMovieTerminateFlg", -1), 1);
  SetMovieBackend(nullptr);
}

TEST_F(MovieCallTest, EachMethodPlaysWhatItPlaysWithItsVolumeRule) {
  AddMovie("op.mpg");
  const double graph = std::pow(10.0, -602 / 2000.0);  // 500 per mille as centibels
  struct Case {
    i32 method;
    const char* call;
    bool plays;
    double gain;
    bool repeat;
    i64 from, to;
  } cases[] = {
      {kMovieMethodWindow, "movie_play", true, 0.5, false, 0, -1},
      {kMovieMethodWindow, "movie_play_loop", true, 0.5, true, 0, -1},
      {kMovieMethodWindow, "movie_play_range", true, 0.5, false, 400, 1200},
      {kMovieMethodGraph, "movie_play", true, graph, false, 0, -1},
      {kMovieMethodGraph, "movie_play_loop", false, 0, false, 0, 0},
      {kMovieMethodGraph, "movie_play_range", false, 0, false, 0, 0},
      {kMovieMethodNone, "movie_play", false, 0, false, 0, 0},
      {kMovieMethodNone, "movie_play_loop", false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    Call("movie_stop");
    Played().clear();
    Method(c.method);
    Call("movie_vol", {I(500)});
    if (std::string(c.call) == "movie_play_range") Call(c.call, {S("op.mpg"), I(400), I(1200)});
    else Call(c.call, {S("op.mpg")});
    ASSERT_EQ(Played().size(), c.plays ? 1u : 0u) << c.method << " " << c.call;
    // The next volume of the graph goes back to 1000 after its play calls, played or not.
    if (c.method == kMovieMethodGraph) {
      EXPECT_EQ(GetDirectShowMovieState().next_volume, 1000) << c.call;
    }
    if (!c.plays) continue;
    EXPECT_NEAR(Played()[0].play.gain, c.gain, 1e-9) << c.method << " " << c.call;
    EXPECT_EQ(Played()[0].play.repeat, c.repeat) << c.call;
    EXPECT_EQ(Played()[0].play.from_ms, c.from) << c.call;
    EXPECT_EQ(Played()[0].play.to_ms, c.to) << c.call;
    EXPECT_EQ(Played()[0].play.stride, 64 * 3) << c.call;
    EXPECT_EQ(IsMoviePlaying(), 1) << c.call;
    // After a play the next one is at full volume again.
    if (c.method == kMovieMethodWindow) {
      EXPECT_EQ(GetMciMovieState().next_volume, 1000) << c.call;
    }
  }
}

TEST_F(MovieCallTest, TheMovieWindowPlaysWhatItHoldsUntilStopped) {
  AddMovie("a.mpg", 64, 48, 1000);
  AddMovie("b.mpg", 64, 48, 1000);
  Method(kMovieMethodWindow);
  Call("movie_play", {S("a.mpg")});
  ASSERT_EQ(Played().size(), 1u);
  AdvanceTestClock(1500);
  EXPECT_EQ(IsMoviePlaying(), 0);  // played to its end; the window stays
  Call("movie_play", {S("b.mpg")});  // plays the window's movie again, from the start
  ASSERT_EQ(Played().size(), 2u);
  EXPECT_NE(Played()[1].path.find("a.mpg"), std::string::npos);
  EXPECT_TRUE(Played()[1].restart);
  EXPECT_EQ(Played()[1].play.from_ms, 0);
  EXPECT_EQ(IsMoviePlaying(), 1);
  Call("movie_stop");
  EXPECT_FALSE(GetMciMovieState().exists);
  Call("movie_play", {S("b.mpg")});
  ASSERT_EQ(Played().size(), 3u);
  EXPECT_NE(Played()[2].path.find("b.mpg"), std::string::npos);
  EXPECT_FALSE(Played()[2].restart);
  // A range played in the existing window plays its own movie from `from` to `to`.
  Call("movie_play_range", {S("a.mpg"), I(200), I(700)});
  ASSERT_EQ(Played().size(), 4u);
  EXPECT_NE(Played()[3].path.find("b.mpg"), std::string::npos);
  EXPECT_EQ(Played()[3].play.from_ms, 200);
  EXPECT_EQ(Played()[3].play.to_ms, 700);
}

TEST_F(MovieCallTest, StopAudioEndsEveryStreamAndReleasesTheDeviceUnlessZero) {
  AddMovie("op.mpg");
  AddFile("bgm.wav", audiotest::ConstantWav(2, 44100, 44100, 1000, 1000));
  Method(kMovieMethodGraph);
  for (const i32 stop : {0, 1}) {
    Call("movie_stop");
    ASSERT_EQ(InitDirectSound(), 0);
    Call("music_play", {S("bgm"), I(0)});
    ASSERT_EQ(Call("music_stat"), 1);
    Call("movie_play", {S("op.mpg"), I(stop)});
    EXPECT_EQ(IsDirectSoundReady(), stop ? 0 : 1) << stop;
    EXPECT_EQ(Call("music_stat"), stop ? 0 : 1) << stop;
    EXPECT_EQ(GetMovieRunningFlag(), 1);
    Call("music_stop");
  }
  Call("movie_stop");
  EXPECT_EQ(GetMovieRunningFlag(), 0);
}

TEST_F(MovieCallTest, MovieWaitEndsWithTheMovieTheButtonsOrTheEscapeKeys) {
  AddMovie("op.mpg", 64, 48, 1000);
  Method(kMovieMethodGraph);
  struct Case {
    i32 skippable;
    i32 mode;           // script error mode
    bool decide;        // the thread's decide flag is set
    std::vector<TInputCode> keys;
    bool ends_at_once;  // else only with the movie, after about 1000 ms
  } cases[] = {
      {1, 0, false, {}, false},
      {1, 0, true, {}, true},
      {0, 0, true, {}, false},  // not skippable: the flags do not count
      {1, 0, false, {27}, true},
      {0, 1, false, {27}, false},  // the quiet mode wants 27 and 8 together
      {0, 1, false, {27, 8}, true},
  };
  for (const Case& c : cases) {
    Call("movie_stop");
    ResetInputState();
    ForceScriptErrorMode(c.mode);
    Call("movie_play", {S("op.mpg")});
    CurrentThread()->decide_press = c.decide ? 1 : 0;
    for (TInputCode k : c.keys) RecordInputCode(-1, k, 0, 1);
    RecordInputCode(-1, kInputWheelUp, 0, 1);
    SnapshotInputState();
    EXPECT_EQ(Call("movie_wait", {I(c.skippable)}, 200, 10), 0) << c.skippable << c.mode;
    EXPECT_EQ(ticks_ == 0, c.ends_at_once) << c.skippable << " " << c.mode << " " << ticks_;
    if (!c.ends_at_once) {
      EXPECT_NEAR(ticks_, 100, 2);
    }
    EXPECT_EQ(CurrentThread()->decide_press, 0u);
    SnapshotInputState();
    EXPECT_EQ(ConsumePress(kInputWheelUp), 0u) << "the wheel press is consumed";
  }
  ForceScriptErrorMode(0);
}

TEST_F(MovieCallTest, TheWindowMovieIsDrawnInItsRectangleUntilStoppedAndNotWhileHidden) {
  OpenWindow();
  AddMovie("op.mpg", 32, 24, 400);
  Method(kMovieMethodGraph);
  SetPresentOffset(20, 10);
  // A movie in the game rectangle (100, 50, 64, 48): window pixels 120..183 x 60..107.
  Call("movie_play", {S("op.mpg"), I(1), I(100), I(50), I(64), I(48)});
  AdvanceTestClock(130);  // picture 3
  EXPECT_EQ(Shown(121, 61), Picture(3));
  EXPECT_EQ(Shown(183, 107), Picture(3));
  EXPECT_EQ(Shown(119, 61), Game());
  EXPECT_EQ(Shown(184, 61), Game());
  EXPECT_EQ(Shown(121, 108), Game());
  EXPECT_EQ(GetMovieWindowRect(), (TRect{120, 60, 64, 48}));
  // Hidden twice, shown twice: back once, at its rectangle.
  HideMovie();
  HideMovie();
  EXPECT_EQ(Shown(121, 61), Game());
  ShowMovie();
  EXPECT_EQ(Shown(121, 61), Game());
  ShowMovie();
  EXPECT_EQ(Shown(121, 61), Picture(3));
  ShowMovie();  // a show without a hide leaves it shown, and the next hide hides it
  HideMovie();
  EXPECT_EQ(Shown(121, 61), Game());
  ShowMovie();
  // The window moves: the movie follows the presenter's offsets.
  SetPresentOffset(0, 0);
  PlaceMovieWindows();
  EXPECT_EQ(Shown(101, 51), Picture(3));
  // The last picture stays after the end, until the movie is stopped.
  AdvanceTestClock(1000);
  EXPECT_EQ(IsMoviePlaying(), 0);
  EXPECT_EQ(Shown(101, 51), Picture(9));
  Call("movie_stop");
  EXPECT_EQ(Shown(101, 51), Game());
}

// Records the pointer messages the main window gets.
std::vector<TMsg> g_pointer;
int RecordPointer(WindowId w, u32 msg, u64 wp, i64 lp) {
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) g_pointer.push_back({w, msg, wp, lp});
  if (msg == WM_PARENTNOTIFY) g_pointer.push_back({w, msg, wp, lp});
  return 0;
}

TEST_F(MovieCallTest, APressOnTheMovieReachesTheWindowAsTheChildsNotification) {
  OpenWindow();
  AddMovie("op.mpg", 32, 24, 5000);
  Method(kMovieMethodWindow);
  Call("movie_play", {S("op.mpg"), I(1), I(100), I(50), I(64), I(48)});
  AddMessageHook(&RecordPointer);
  struct Case {
    u32 msg;
    int x, y;
    bool hidden;
    u32 arrives;  // 0: nothing arrives
    u64 wparam;
  } cases[] = {
      {WM_LBUTTONDOWN, 110, 60, false, WM_PARENTNOTIFY, WM_LBUTTONDOWN},
      {WM_RBUTTONDOWN, 163, 97, false, WM_PARENTNOTIFY, WM_RBUTTONDOWN},
      {WM_LBUTTONDBLCLK, 110, 60, false, WM_PARENTNOTIFY, WM_LBUTTONDOWN},
      {WM_LBUTTONUP, 110, 60, false, 0, 0},
      {WM_MOUSEMOVE, 110, 60, false, 0, 0},
      {WM_LBUTTONDOWN, 164, 60, false, WM_LBUTTONDOWN, MK_LBUTTON},  // just right of it
      {WM_LBUTTONDOWN, 99, 60, false, WM_LBUTTONDOWN, MK_LBUTTON},
      {WM_LBUTTONDOWN, 110, 60, true, WM_LBUTTONDOWN, MK_LBUTTON},   // hidden: the game's
  };
  for (const Case& c : cases) {
    if (c.hidden) HideMovie();
    g_pointer.clear();
    PostWindowMessage(win_, c.msg, c.msg == WM_LBUTTONUP || c.msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MakeLParam(c.x, c.y));
    ProcessPendingMessages();
    if (c.hidden) ShowMovie();
    if (!c.arrives) {
      EXPECT_TRUE(g_pointer.empty()) << c.msg << " at " << c.x;
      continue;
    }
    ASSERT_EQ(g_pointer.size(), 1u) << c.msg << " at " << c.x;
    EXPECT_EQ(g_pointer[0].msg, c.arrives) << c.x;
    EXPECT_EQ(LoWord(g_pointer[0].wParam), c.wparam & 0xFFFF) << c.x;
    EXPECT_EQ(g_pointer[0].lParam, MakeLParam(c.x, c.y));
  }
  RemoveMessageHook(&RecordPointer);
  // The notification is the press and at once the release of the decide code; a press on the
  // game holds it until the button goes up.
  for (const int x : {110, 90}) {
    PostWindowMessage(win_, WM_LBUTTONUP, 0, MakeLParam(300, 300));  // the capture goes
    ProcessPendingMessages();
    ResetInputState();
    SetScriptTime(ReadScriptClock());
    PostWindowMessage(win_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, 60));
    ProcessPendingMessages();
    AdvanceTestClock(20);
    SetScriptTime(ReadScriptClock());
    SnapshotInputState();
    EXPECT_NE(ConsumePress(kInputDecide), 0u) << x;
    EXPECT_EQ(IsInputPressed(kInputDecide), x == 110 ? 0 : 1) << x;
  }
}

// The index of the picture a page shows (the null clip's colours).
i64 PageIndex(const TPage* p) { return p->Row(0)[0] | p->Row(0)[1] << 8; }

TEST_F(MovieCallTest, TexturePicturesFollowTheWallClockWithLoopStartAndEnd) {
  AddMovie("tex.avi", 40, 30, 2000);
  struct Step {
    u32 at;       // ms after the play
    i64 picture;  // -1: movie_texture_frame pushes 0
  };
  struct Case {
    i32 loop, start, end;
    std::vector<Step> steps;
  } cases[] = {
      // Once through: the end of the file ends it.
      {0, 0, -1, {{0, 0}, {500, 12}, {1990, 49}, {2001, -1}, {2100, -1}}},
      // An end of its own, before the file's.
      {0, 0, 1000, {{990, 24}, {1001, -1}}},
      // Looping from 400 to 1200: each pass lasts 800 ms of wall clock.
      {1, 400, 1200, {{0, 10}, {700, 27}, {801, 10}, {1300, 22}, {1602, 10}}},
  };
  for (const Case& c : cases) {
    Call("movie_texture_stop");
    Played().clear();
    const u32 t0 = TimeGetTime();
    Call("movie_texture_play", {S("tex.avi"), I(c.loop), I(c.start), I(c.end)});
    for (const Step& s : c.steps) {
      SetTestClock(t0 + s.at);
      const i32 handle = Call("movie_texture_frame");
      if (s.picture < 0) {
        EXPECT_EQ(handle, 0) << c.loop << " at " << s.at;
        continue;
      }
      TPage* page = PageFromHandle(static_cast<u32>(handle));
      ASSERT_NE(page, nullptr) << c.loop << " at " << s.at;
      EXPECT_EQ(page->width, 40);
      EXPECT_EQ(page->height, 30);
      EXPECT_EQ(PageIndex(page), s.picture) << c.loop << " at " << s.at;
      EXPECT_EQ(page->Row(29)[3 * 39 + 2], kNullMovieRed);
    }
  }
  // The loop started the movie at its loop start each time.
  ASSERT_GE(Played().size(), 3u);
  EXPECT_EQ(Played()[0].play.from_ms, 400);
  EXPECT_TRUE(Played()[1].restart);
  EXPECT_EQ(Played()[1].play.from_ms, 400);
}

TEST_F(MovieCallTest, ATexturePageReleasedByOthersIsNeverWrittenNorReleasedAgain) {
  AddMovie("tex.avi", 40, 30, 2000);
  for (const bool by_reset : {false, true}) {
    const i32 before = CountPages();
    Call("movie_texture_play", {S("tex.avi")});
    const i32 handle = Call("movie_texture_frame");
    TPage* page = PageFromHandle(static_cast<u32>(handle));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CountPages(), before + 1);
    if (by_reset) ReleaseUnkeptPageAll();  // a runtime reset
    else EXPECT_EQ(ReleasePage(page, false), 0);  // the script's page_release
    EXPECT_EQ(CountPages(), before);
    EXPECT_EQ(IsPageMissing(static_cast<u32>(handle)), 1);
    AdvanceTestClock(100);
    EXPECT_EQ(Call("movie_texture_frame"), 0) << by_reset;
    EXPECT_EQ(CountPages(), before);
    Call("movie_texture_stop");
    EXPECT_EQ(CountPages(), before);
    EXPECT_EQ(IsMoviePlaying(), 0);
  }
}

TEST_F(MovieCallTest, ATextureMovieOfNoPictureOrBeyondTheLimitsMakesNoPage) {
  AddMovie("huge.avi", 40000, 30000);
  AddMovie("wide.avi", kMaxMovieSide + 1, 16);
  AddMovie("sound.avi", 0, 0, 2000, true);
  for (const char* name : {"huge.avi", "wide.avi", "sound.avi"}) {
    const i32 before = CountPages();
    const std::string log_before = Log();
    Call("movie_texture_play", {S(name)});
    EXPECT_EQ(CountPages(), before) << name;
    EXPECT_EQ(Call("movie_texture_frame"), 0) << name;
    EXPECT_EQ(NullMovies().open_players, 0) << name;
    EXPECT_GT(Log().size(), log_before.size()) << name << ": logged";
    EXPECT_TRUE(g_errors.empty());
  }
}

TEST_F(MovieCallTest, TexturePlaysAreSkippedByADecideHandlerInSkipModeAndTakeTheirVolume) {
  AddMovie("tex.avi");
  CurrentFrame()->decide_handler = obj_->code + 20;
  SetSkipAll(true);
  Call("movie_texture_play", {S("tex.avi")});
  EXPECT_TRUE(Played().empty());
  SetSkipAll(false);
  Call("movie_texture_vol", {I(250)});
  Call("movie_texture_play", {S("tex.avi")});
  ASSERT_EQ(Played().size(), 1u);
  EXPECT_NEAR(Played()[0].play.gain, std::pow(10.0, -1204 / 2000.0), 1e-9);
  EXPECT_EQ(GetDirectShowMovieState().next_volume, 1000);
  // A texture movie and a graph window movie exclude each other.
  Method(kMovieMethodGraph);
  Call("movie_play", {S("tex.avi")});
  EXPECT_EQ(GetMovieTexturePage(), nullptr);
  EXPECT_EQ(NullMovies().open_players, 1);
  CurrentFrame()->decide_handler = nullptr;
}

TEST_F(MovieCallTest, AFileTheBackendCannotPlayIsLoggedAndNothingPlays) {
  WriteBytes(dir_ / "broken.mpg", {1, 2, 3});
  RefreshHostDirCache();
  for (const i32 method : {kMovieMethodWindow, kMovieMethodGraph}) {
    Call("movie_stop");
    Method(method);
    const std::string before = Log();
    Call("movie_play", {S("broken.mpg")});
    EXPECT_EQ(IsMoviePlaying(), 0);
    EXPECT_EQ(Call("movie_is_playing"), 0);
    EXPECT_NE(Log().substr(before.size()).find("/broken.mpg]を再生できません"), std::string::npos) << method;
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(Call("movie_wait", {I(1)}), 0);
  }
}

}  // namespace
}  // namespace quenor::movietest
