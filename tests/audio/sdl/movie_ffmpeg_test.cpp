// The FFmpeg movie player on clips made by ffmpeg at test time: texture pictures chosen at fixed
// times of a test clock with the loop start and end, range, repeat and restart, the stop, bad
// and absurd files, and a tone heard through SDL's disk audio driver at the volume's level.
#include <chrono>
#include <thread>

#include "audio/movie_test_util.h"
#include "movie_clips.h"

namespace quenor::movietest {
namespace {

using audiotest::ReadBytes;
using audiotest::WriteBytes;

// The clips, made once for the whole program.
std::filesystem::path ClipDir() {
  // The lambda runs on the first call only, so the first test to ask for a clip pays for the
  // encoding. The process id keeps runs side by side out of each other's directory. A clip ffmpeg
  // cannot make is reported here, and the tests that need it then fail as well.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("quenor-movie-clips-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    for (const ClipKind& k : kClipKinds) EXPECT_TRUE(MakeIndexedClip(d / (std::string("clip.") + k.ext), k)) << k.name;
    return d;
  }();
  return dir;
}
// Once removed, the clips stay gone for this process, because the static in ClipDir() is not
// initialised again. Call it only after the last test that reads them.
void RemoveClips() { std::filesystem::remove_all(ClipDir()); }

class FfmpegMovieTest : public MovieCallTest {
 protected:
  static void TearDownTestSuite() { RemoveClips(); }
  void SetUp() override {
    MovieCallTest::SetUp();
    SetMovieBackend(GetFfmpegMovieBackend());
  }
  // The reverse of SetUp: the players go while their backend is still set, and the base fixture is
  // torn down last.
  void TearDown() override {
    ResetMoviesForTests();
    SetMovieBackend(nullptr);
    MovieCallTest::TearDown();
  }
  // Copies a shared clip into the test's own directory and refreshes the directory cache, so that
  // a script call can find it by its bare name.
  std::string Use(const ClipKind& k) {
    const std::string name = std::string("clip.") + k.ext;
    std::filesystem::copy_file(ClipDir() / name, dir_ / name, std::filesystem::copy_options::overwrite_existing);
    RefreshHostDirCache();
    return name;
  }
  // The texture's picture at `at` ms after t0: the frame call (which may end or restart the
  // movie), the decoder caught up, the frame call again. -1 when it pushes 0.
  i64 TextureAt(u32 t0, u32 at) {
    // The first call lets the movie react to the new time, and settling waits for the decoder, so
    // the second call's picture does not depend on how fast the machine is.
    SetTestClock(t0 + at);
    Call("movie_texture_frame");
    EXPECT_TRUE(SettleMoviesForTests(5000)) << at;
    const i32 handle = Call("movie_texture_frame");
    if (handle == 0) return -1;
    const TPage* p = PageFromHandle(static_cast<u32>(handle));
    // -2 sets a handle without a page apart from a movie that has ended.
    if (!p) return -2;
    // Samples the middle of the row a quarter of the way down, inside the coloured half: for 96x64
    // that is row 16, byte 144, at three bytes a pixel.
    return IndexOfColour(p->Row(p->height / 4) + 3 * (p->width / 2));
  }
};

TEST_F(FfmpegMovieTest, TexturePicturesFollowTheClockWithLoopStartAndEndInEveryCodec) {
  struct Step {
    u32 at;
    i64 picture;
  };
  // A picture lasts 40 ms, so the expected index is the movie time / 40, rounded down: 520 gives
  // 13. With the loop from 400 to 1200, a pass is 800 ms: 700 is movie time 1100, picture 27, and
  // 801 is back at about 400, picture 10. The steps hold whether a new pass counts from the loop's
  // end or from the frame call that notices it. An end of -1 plays the whole clip.
  struct Case {
    i32 loop, start, end;
    std::vector<Step> steps;
  } cases[] = {
      {0, 0, -1, {{20, 0}, {520, 13}, {1020, 25}, {1980, 49}, {2100, -1}}},
      {1, 400, 1200, {{0, 10}, {700, 27}, {801, 10}, {1300, 22}, {1602, 10}}},
      {0, 0, 1000, {{990, 24}, {1001, -1}}},
  };
  for (const ClipKind& k : kClipKinds) {
    const std::string name = Use(k);
    for (const Case& c : cases) {
      Call("movie_texture_stop");
      // Read just before the play call, so that the step times count from the movie's start.
      const u32 t0 = TimeGetTime();
      Call("movie_texture_play", {S(name.c_str()), I(c.loop), I(c.start), I(c.end)});
      ASSERT_NE(GetMovieTexturePage(), nullptr) << k.name;
      EXPECT_EQ(GetMovieTexturePage()->width, 96);
      EXPECT_EQ(GetMovieTexturePage()->height, 64);
      for (const Step& s : c.steps) EXPECT_EQ(TextureAt(t0, s.at), s.picture) << k.name << " loop " << c.loop << " at " << s.at;
    }
  }
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(FfmpegMovieTest, TheStopEndsTheTextureAndItsPage) {
  const std::string name = Use(kClipKinds[1]);
  // Counted before the play call, so that the texture's one page shows as a difference of one and
  // its release as a return to this number.
  const i32 before = CountPages();
  const u32 t0 = TimeGetTime();
  Call("movie_texture_play", {S(name.c_str())});
  EXPECT_EQ(TextureAt(t0, 100), 2);
  EXPECT_EQ(CountPages(), before + 1);
  EXPECT_EQ(Call("movie_is_playing"), 1);
  Call("movie_texture_stop");
  EXPECT_EQ(CountPages(), before);
  EXPECT_EQ(Call("movie_texture_frame"), 0);
  EXPECT_EQ(Call("movie_is_playing"), 0);
}

// A picture of the player now, after it caught up with the clock.
i64 PlayerPicture(MoviePlayer& p, std::vector<u8>& buf, i32 stride, i32 w, i32 h) {
  EXPECT_TRUE(p.Settle(5000));
  if (p.CopyFrame(buf.data(), buf.size(), 0) == 0) return -1;
  return IndexOfColour(&buf[static_cast<size_t>(h / 4) * static_cast<size_t>(stride) + 3 * static_cast<size_t>(w / 2)]);
}

// Works on the player itself, without script calls or a texture page, so the pictures are copied
// into a plain buffer with a page's stride.
TEST_F(FfmpegMovieTest, RangeRepeatAndRestartInEveryCodec) {
  for (const ClipKind& k : kClipKinds) {
    const std::string path = (ClipDir() / (std::string("clip.") + k.ext)).string();
    std::string error;
    const i32 stride = static_cast<i32>(PageStride(96, false));
    std::vector<u8> buf(static_cast<size_t>(stride) * 64);
    {
      // A range: from 800 to 1600 ms, then it stays at its last picture.
      std::unique_ptr<MoviePlayer> p = GetFfmpegMovieBackend()->OpenMovie(path, &error);
      ASSERT_NE(p, nullptr) << k.name << ": " << error;
      EXPECT_EQ(p->Info().width, 96);
      EXPECT_EQ(p->Info().duration_ms, 2000) << k.name;
      const u32 t0 = TimeGetTime();
      TMoviePlay play;
      play.stride = stride;
      play.from_ms = 800;
      play.to_ms = 1600;
      ASSERT_TRUE(p->Play(play));
      // Times count from the range's start: 410 is movie time 1210, picture 30, and 790 is 1590,
      // picture 39.
      for (const auto& [at, want] : std::vector<std::pair<u32, i64>>{{0, 20}, {410, 30}, {790, 39}}) {
        SetTestClock(t0 + at);
        EXPECT_EQ(PlayerPicture(*p, buf, stride, 96, 64), want) << k.name << " range at " << at;
        EXPECT_FALSE(p->Finished()) << at;
      }
      SetTestClock(t0 + 900);
      // 900 would be movie time 1700, but the range ends at 1600, where picture 40 would begin, so
      // 39 stays.
      EXPECT_EQ(PlayerPicture(*p, buf, stride, 96, 64), 39) << k.name;
      // The end may be reported a little after the last picture is ready, so it is awaited in real
      // time, with a bound.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!p->Finished() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_TRUE(p->Finished()) << k.name;
      // The position is the range's end, not 1560, where the last picture begins.
      EXPECT_EQ(p->Position(), 1600) << k.name;
      // Played again from 1000 to its end.
      const u32 t1 = TimeGetTime();
      // The new range counts from the clock at this call: 20 ms later is movie time 1020, picture
      // 25.
      p->Restart(1000, -1);
      EXPECT_FALSE(p->Finished());
      SetTestClock(t1 + 20);
      EXPECT_EQ(PlayerPicture(*p, buf, stride, 96, 64), 25) << k.name;
    }
    {
      // Repeat: the second pass follows the first on the same clock.
      std::unique_ptr<MoviePlayer> p = GetFfmpegMovieBackend()->OpenMovie(path, &error);
      ASSERT_NE(p, nullptr);
      const u32 t0 = TimeGetTime();
      TMoviePlay play;
      play.stride = stride;
      play.repeat = true;
      ASSERT_TRUE(p->Play(play));
      // A pass is 2000 ms: 2030 is 30 ms into the second pass, picture 0, and 4100 is 100 ms into
      // the third, picture 2.
      for (const auto& [at, want] : std::vector<std::pair<u32, i64>>{{520, 13}, {1990, 49}, {2030, 0}, {2520, 13}, {4100, 2}}) {
        SetTestClock(t0 + at);
        EXPECT_EQ(PlayerPicture(*p, buf, stride, 96, 64), want) << k.name << " repeat at " << at;
      }
      EXPECT_FALSE(p->Finished());
    }
  }
}

TEST_F(FfmpegMovieTest, BadAndAbsurdFilesAreRefusedOrPlayWhatTheyHold) {
  const std::vector<u8> clip = ReadBytes(ClipDir() / "clip.avi");
  // Leaves room for the 2000 bytes zeroed below from a third of the way in: 4000 bytes would be
  // damaged from 1333 to 3333.
  ASSERT_GT(clip.size(), 4000u);
  std::vector<u8> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<u8>(i * 7919 + 13);
  std::vector<u8> damaged = clip;
  // The start of the file stays whole, so the clip still opens and its first picture is intact.
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 2000; ++i) damaged[i] = 0;
  const std::vector<u8> cut(clip.begin(), clip.begin() + static_cast<long>(clip.size() / 2));
  // The header claims any size, but only 4096 bytes of picture follow. At 40000x40000 one picture
  // would need 2.4 GB, so the claim has to be refused before memory is sized by it. The wide clip
  // has a small area and exceeds the limit on one side only.
  auto y4m = [](int w, int h) {
    const std::string head = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 Ip A1:1 C420jpeg\nFRAME\n";
    std::vector<u8> v(head.begin(), head.end());
    v.resize(v.size() + 4096, 0x80);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    bool plays;
    const char* logged;  // what the log says when it does not
  } cases[] = {
      {"garbage.mpg", garbage, false, "garbage.mpg]を再生できません"},
      {"empty.avi", {}, false, "empty.avi]を再生できません"},
      {"huge.y4m", y4m(40000, 40000), false, "huge.y4m]を再生できません"},
      {"wide.y4m", y4m(kMaxMovieSide + 16, 16), false, "beyond the limits"},
      {"damaged.avi", damaged, true, nullptr},
      {"cut.avi", cut, true, nullptr},
  };
  for (const Case& c : cases) {
    if (c.bytes.empty()) std::fclose(std::fopen((dir_ / c.name).c_str(), "wb"));
    else WriteBytes(dir_ / c.name, c.bytes);
    RefreshHostDirCache();
    Call("movie_texture_stop");
    const i32 pages = CountPages();
    // Only what this case logs is searched, as a message without the file's name could otherwise
    // come from an earlier case.
    const size_t log_before = Log().size();
    const u32 t0 = TimeGetTime();
    Call("movie_texture_play", {S(c.name), I(0)});
    if (!c.plays) {
      EXPECT_EQ(CountPages(), pages) << c.name << ": no page is sized";
      EXPECT_EQ(Call("movie_texture_frame"), 0) << c.name;
      EXPECT_NE(Log().substr(log_before).find(c.logged), std::string::npos) << c.name << ": " << Log().substr(log_before);
      continue;
    }
    EXPECT_EQ(TextureAt(t0, 20), 0) << c.name;
    // It plays to its end (or as far as it holds) and ends.
    const i64 last = TextureAt(t0, 1990);
    // Which picture survives the damage is left open: -1 covers a movie that has already ended and
    // a picture whose colour encodes no index.
    EXPECT_TRUE(last == -1 || (last >= 0 && last <= 49)) << c.name << " " << last;
    EXPECT_EQ(TextureAt(t0, 2100), -1) << c.name;
  }
  EXPECT_TRUE(g_errors.empty());
}

// What a player hears: SDL's disk driver takes the mix in real time into a file.
class MovieToneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / ("quenor-movie-tone-" + std::to_string(getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // SDL reads both variables when its audio is opened, so they are set before any test opens the
    // device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    // The disk driver runs in real time, so the movie has to follow the real clock too.
    UseTestClock(false);
    SetSoundOutput(GetSdlSoundOutput());
    SetMovieBackend(GetFfmpegMovieBackend());
    ResetMoviesForTests();
  }
  // Movies stop before the device they play into closes, and the device closes before the
  // directory with its capture is removed.
  void TearDown() override {
    ResetMoviesForTests();
    SetMovieBackend(nullptr);
    CloseSoundDevice();
    SetSoundOutput(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(MovieToneTest, TheToneIsHeardForItsLengthAtTheVolumesLevel) {
  struct Case {
    i32 method, volume;
    int rate, channels;
    // The factor expected on the samples. -1204 hundredths of a decibel is 10^-0.602, about 0.25,
    // so 250 per mille comes out as a quarter.
    double gain;
  } cases[] = {
      {kMovieMethodWindow, 500, 44100, 2, 0.5},                     // the per-mille value as it stands
      {kMovieMethodGraph, 250, 48000, 1, std::pow(10.0, -1204 / 2000.0)},  // its centibels; resampled
  };
  for (const Case& c : cases) {
    const std::filesystem::path clip = dir_ / "tone.avi";
    ASSERT_TRUE(MakeToneClip(clip, 0.5, c.rate, c.channels));
    ASSERT_TRUE(OpenSoundDevice());
    // OpenSoundDevice() also succeeds without SDL audio, driven by the clock alone, and then no
    // capture would be written.
    ASSERT_TRUE(IsSdlSoundDeviceOpen()) << "the disk driver did not open";
    SetMoviePlayMethod(c.method);
    SetMovieVolume(c.volume);
    EXPECT_EQ(PlayMovie(clip.string(), TRect{0, 0, 32, 32}), 0);
    EXPECT_EQ(IsMoviePlaying(), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsMoviePlaying() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(IsMoviePlaying(), 0) << "the movie did not end";
    // Gives the driver time to write the end of the tone. The device is closed before the file is
    // read, so that the capture is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StopMovie();
    CloseSoundDevice();

    const std::vector<u8> raw = ReadBytes(dir_ / "out.raw");
    std::vector<i16> pcm(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<i16>(raw[2 * i] | raw[2 * i + 1] << 8);
    std::filesystem::remove(dir_ / "out.raw");
    // The sounding stretch: from the first to the last frame above a small threshold.
    size_t first = pcm.size(), last = 0;
    for (size_t f = 0; f + 1 < pcm.size(); f += 2)
      if (std::abs(pcm[f]) > 200 || std::abs(pcm[f + 1]) > 200) {
        first = std::min(first, f / 2);
        last = f / 2;
      }
    ASSERT_LT(first, last) << "nothing was heard";
    // One second at the device's 44,100 Hz, within 1323 frames. A 48,000 Hz clip played without
    // resampling would last 48,000 frames and fail.
    EXPECT_NEAR(static_cast<double>(last - first), 44100.0, 44100 * 0.03) << c.method;
    // The level in the middle of it, on both sides.
    double sum[2] = {0, 0};
    size_t n = 0;
    // Leaves out a tenth of a second at each end, so that the tone's edges do not weigh on the
    // level.
    for (size_t f = first + 4410; f < last - 4410; ++f, ++n)
      for (int ch = 0; ch < 2; ++ch) sum[ch] += static_cast<double>(pcm[2 * f + ch]) * pcm[2 * f + ch];
    // A sine's root mean square is its peak over the square root of 2: with gain 0.5 the peak is
    // about 8192 and the level about 5792.
    const double want = 0.5 * 32767 * c.gain / std::sqrt(2.0);
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(std::sqrt(sum[ch] / static_cast<double>(n)), want, want * 0.01) << c.method << " side " << ch;
  }
}

}  // namespace
}  // namespace quenor::movietest
