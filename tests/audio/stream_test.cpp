// The stream player on a device driven by hand and a test clock: what is heard for each loop
// word and pair, queued pairs, status, pause, fades, stop times, many streams, bad sources.
#include <cmath>

#include "audio_test_util.h"
#include "platform/sjis.h"

namespace quenor {
namespace {
using namespace audiotest;

// An output that plays only when the test mixes: the test clock and the mixed frames move
// together.
class ManualOutput : public SoundOutput {
 public:
  bool Start(SoundMixer&) override { return true; }
  void Stop() override {}
};

constexpr i16 kA = 1000, kB = 2000, kC = 3000;
// What the mix gives for each value: the first level sent is -1 cB (the repeated-level rule).
i16 Heard(i16 v) { return static_cast<i16>(std::lrint(v * std::pow(10.0, -1 / 2000.0))); }

class StreamPlayer : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    SetSoundOutput(&output_);
    SetStreamVisitPauseMs(0);
    ASSERT_EQ(InitDirectSound(), 0);
    AddFile("a.wav", ConstantWav(1, 44100, 44100, kA));  // 1 s
    AddFile("b.wav", ConstantWav(1, 44100, 22050, kB));  // 0.5 s
    AddFile("c.wav", ConstantWav(1, 44100, 13230, kC));  // 0.3 s
  }
  void TearDown() override {
    ResetStreamsForTests();
    ResetDirectSoundForTests();
    SetSoundOutput(nullptr);
    AudioTest::TearDown();
  }
  // Moves time and sound on together by `ms`, then runs one pass.
  void Step(u32 ms = 100) {
    AdvanceTestClock(ms);
    std::vector<i16> out(ms * 441 / 10 * 2);
    GetSoundMixer().Mix(out.data(), ms * 441 / 10);
    for (size_t i = 0; i < out.size(); i += 2) heard_.push_back(out[i]);
    RunStreamPass();
  }
  void RunFor(u32 ms) {
    for (u32 t = 0; t < ms; t += 100) Step();
  }
  size_t Count(i16 v) const { return static_cast<size_t>(std::count(heard_.begin(), heard_.end(), Heard(v))); }
  // Index of the first frame heard at v, or npos.
  size_t First(i16 v) const {
    auto it = std::find(heard_.begin(), heard_.end(), Heard(v));
    return it == heard_.end() ? std::string::npos : static_cast<size_t>(it - heard_.begin());
  }
  size_t Last(i16 v) const {
    auto it = std::find(heard_.rbegin(), heard_.rend(), Heard(v));
    return it == heard_.rend() ? std::string::npos : heard_.size() - 1 - static_cast<size_t>(it - heard_.rbegin());
  }

  ManualOutput output_;
  std::vector<i16> heard_;  // left channel of everything mixed
};

TEST_F(StreamPlayer, LoopWordsAndPairsPlayTheirPasses) {
  struct Case {
    const char* what;
    const char* second;
    i32 loop;
    size_t a_frames, b_frames;  // heard in 6 s; b_frames 0 for "never"
    bool ends;
  } cases[] = {
      {"loop 0 plays once", "", 0, 44100, 0, true},
      {"0x40000001 plays once", "", 0x40000001, 44100, 0, true},
      {"0x40000003 plays three times", "", 0x40000003, 3 * 44100, 0, true},
      {"loop 1 plays on", "", 1, 0, 0, false},
      {"a pair with loop 0 never plays its second file", "b.wav", 0, 44100, 0, true},
      {"a pair with 0x40000003 plays the second file twice", "b.wav", 0x40000003, 44100, 2 * 22050, true},
      {"a pair with loop 1 repeats the second file", "b.wav", 1, 44100, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard_.clear();
    const u32 id = StartStreamPair("a.wav", c.second, 1000, c.loop);
    ASSERT_NE(id, 0u);
    RunStreamPass();  // opened
    RunFor(6000);
    if (c.ends) {
      EXPECT_EQ(GetStreamStatus(id), 0);
      EXPECT_EQ(CountStreamsForTests(), 0u);
      EXPECT_EQ(Count(kA), c.a_frames);
      EXPECT_EQ(Count(kB), c.b_frames);
      // Nothing stale after the last pass: the rest is silence.
      const size_t last = std::max(Last(kA), c.b_frames ? Last(kB) : 0);
      EXPECT_EQ(last + 1, c.a_frames + c.b_frames);
      EXPECT_TRUE(std::all_of(heard_.begin() + static_cast<long>(last) + 1, heard_.end(), [](i16 v) { return v == 0; }));
    } else {
      EXPECT_EQ(GetStreamStatus(id), -1);  // still playing, played out once
      // Every frame since the start is the stream's: the first file, then the second.
      const size_t b = c.second[0] ? 44100 : 0;
      EXPECT_EQ(Count(kA), heard_.size() - (b ? heard_.size() - 44100 : 0));
      if (b) {
        EXPECT_EQ(First(kB), 44100u);
        EXPECT_EQ(Count(kB), heard_.size() - 44100);
      }
      StopStream(id);
      EXPECT_EQ(GetStreamStatus(id), 0);
      RunStreamPass();
      EXPECT_EQ(CountStreamsForTests(), 0u);
    }
  }
}

TEST_F(StreamPlayer, StatusIsOneThenPlayedOutThenZero) {
  const u32 id = StartStream("b.wav", 1000, 0x40000002);
  EXPECT_EQ(GetStreamStatus(id), 1);  // before the thread has opened it
  EXPECT_EQ(GetStreamStatus(0), 0);
  RunStreamPass();
  std::vector<i32> seen;
  for (int i = 0; i < 15; ++i) {
    Step();
    if (seen.empty() || seen.back() != GetStreamStatus(id)) seen.push_back(GetStreamStatus(id));
  }
  EXPECT_EQ(seen, (std::vector<i32>{1, -1, 0}));
  // Played out comes once the first pass has been heard, the end once the second has.
  EXPECT_EQ(Count(kB), 2u * 22050);
}

TEST_F(StreamPlayer, ClearingPlayedOutLastsUntilTheNextVisit) {
  const u32 id = StartStream("b.wav", 1000, 1);
  RunStreamPass();
  RunFor(800);
  ASSERT_EQ(GetStreamStatus(id), -1);
  ClearStreamPlayedOut(id);
  EXPECT_EQ(GetStreamStatus(id), 1);
  RunStreamPass();
  EXPECT_EQ(GetStreamStatus(id), -1);
}

TEST_F(StreamPlayer, AQueuedPairStartsWhenTheSecondFileHasPlayedOnePass) {
  // The first file is long enough that the thread is still reading it when the pair is queued
  // (it reads up to about 2.4 s of 44,100 Hz mono ahead).
  AddFile("long.wav", ConstantWav(1, 44100, 4 * 44100, kA));
  const u32 id = StartStreamPair("long.wav", "b.wav", 1000, 1);
  RunStreamPass();
  Step();
  QueueStreamNext(id, "C.WAV", "", 0);
  EXPECT_EQ(GetStreamStatus(id), 1);
  RunFor(6000);
  EXPECT_EQ(Count(kA), 4 * 44100u);
  EXPECT_EQ(Count(kB), 22050u);
  EXPECT_EQ(Count(kC), 13230u);
  EXPECT_EQ(First(kB), 4 * 44100u);
  EXPECT_EQ(First(kC), 4 * 44100u + 22050u);
  EXPECT_EQ(GetStreamStatus(id), 0);  // loop 0: the queued file played once and the stream ended
}

TEST_F(StreamPlayer, PausingTwiceAndResumingOnceResumesWhereItStopped) {
  const u32 id = StartStream("a.wav", 1000, 0);
  RunStreamPass();
  RunFor(300);
  PauseStream(id);
  PauseStream(id);
  RunStreamPass();
  EXPECT_EQ(FindStreamForTests(id)->pause_state, kPaused);
  const size_t before = Count(kA);
  RunFor(1000);
  EXPECT_EQ(Count(kA), before);  // nothing heard while paused
  ResumeStream(id);
  ResumeStream(id);
  RunStreamPass();
  EXPECT_EQ(FindStreamForTests(id)->pause_state, 0u);
  ResumeStream(id);  // on a running stream: nothing
  EXPECT_EQ(FindStreamForTests(id)->resume_request, 0u);
  RunFor(2000);
  EXPECT_EQ(Count(kA), 44100u);
  EXPECT_EQ(GetStreamStatus(id), 0);
}

TEST_F(StreamPlayer, FadesFollowTheIntegerFormulaAndEndAsAsked) {
  const u32 id = StartStream("a.wav", 1000, 1);
  RunStreamPass();
  TStream* s = FindStreamForTests(id);
  // From 1000 to 333 in 700 ms: 1000 + (-667 x elapsed) / 700, truncated toward zero.
  FadeStream(id, 333, 700);
  const i32 expected[] = {905, 810, 715, 619, 524, 429, 333, 333};
  for (i32 v : expected) {
    Step();
    EXPECT_EQ(s->volume, v);
  }
  EXPECT_EQ(s->fade_start, 0u);
  EXPECT_EQ(s->buffer->last_volume, VolumeToCentibels(333, 1000));
  EXPECT_EQ(GetStreamStatus(id), 1);  // a fade without stop goes on playing

  FadeStream(id, 100, 0);  // 0 ms lasts 1 ms: done on the next visit
  Step();
  EXPECT_EQ(s->volume, 100);
  EXPECT_EQ(s->fade_start, 0u);

  FadeStream(id, 0, 1000);
  Step();
  EXPECT_EQ(s->volume, 90);
  SetStreamVolume(id, 800);  // cancels the fade
  RunFor(300);
  EXPECT_EQ(s->volume, 800);
  EXPECT_EQ(s->fade_start, 0u);

  FadeOutStream(id, 0, 200);
  Step();
  EXPECT_EQ(GetStreamStatus(id), -1);
  Step();
  EXPECT_EQ(GetStreamStatus(id), 0);
  EXPECT_EQ(CountStreamsForTests(), 0u);
}

TEST_F(StreamPlayer, FadeOutOfZeroMsOrOfAStreamNotYetOpenedEndsItAtOnce) {
  const u32 open = StartStream("a.wav", 1000, 1);
  RunStreamPass();
  const u32 not_open = StartStream("a.wav", 1000, 1);
  FadeOutStream(open, 0, 0);
  FadeOutStream(not_open, 0, 5000);
  EXPECT_EQ(GetStreamStatus(open), 0);
  EXPECT_EQ(GetStreamStatus(not_open), 0);
  RunStreamPass();
  EXPECT_EQ(CountStreamsForTests(), 0u);
}

TEST_F(StreamPlayer, StopAndPlayedOutTimesAreWhenTheQueuedBytesWillHaveBeenHeard) {
  const u32 t0 = TimeGetTime();
  const u32 once = StartStream("c.wav", 1000, 0);    // 26,460 bytes: 300 ms
  const u32 looped = StartStream("b.wav", 1000, 1);  // 44,100 bytes: 500 ms a pass
  RunStreamPass();
  EXPECT_EQ(FindStreamForTests(once)->stop_time, t0 + 300);
  EXPECT_EQ(FindStreamForTests(looped)->played_out_time, t0 + 500);
  EXPECT_EQ(FindStreamForTests(looped)->stop_time, 0u);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(GetStreamStatus(once), 1);  // at 300 ms the time has not yet passed
  Step();
  EXPECT_EQ(GetStreamStatus(once), 0);
  EXPECT_EQ(GetStreamStatus(looped), 1);
  Step();
  EXPECT_EQ(GetStreamStatus(looped), 1);
  Step();
  EXPECT_EQ(GetStreamStatus(looped), -1);
}

TEST_F(StreamPlayer, SourcesThatCannotBeOpenedAreReportedToTheMainThreadAfterThePass) {
  Fmt f;
  std::vector<u8> fmt = FmtBody(f);
  fmt[12] = fmt[13] = 0;  // block align 0
  AddFile("bad.wav", Riff({Chunk("fmt ", fmt), Chunk("data", std::vector<u8>(4000, 1))}));
  AddFile("bad.ogg", std::vector<u8>(6000, 'x'));
  StartStream("nothere.wav", 1000, 1);
  StartStream("bad.wav", 1000, 1);
  StartStream("Bad.OGG", 1000, 1);
  RunStreamPass();
  EXPECT_EQ(CountStreamsForTests(), 0u);
  EXPECT_TRUE(boxes_.Records().empty());  // nothing is shown by the pass itself
  ServicePostedBoxes();
  std::vector<std::string> texts;
  for (const auto& r : boxes_.Records()) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{SJ("ファイル[bad.ogg]が発見できませんでした。"),
                                            SJ("ファイル[bad.wav]が発見できませんでした。"),
                                            SJ("ファイル[nothere.wav]が発見できませんでした。")}));
}

TEST_F(StreamPlayer, FastVoiceHalvesMonoVoicesAndLeavesOtherFormatsWhole) {
  AddFile("stereo.wav", ConstantWav(2, 44100, 44100, kB, kB));
  SetNextStreamFastVoice();
  const u32 fast = StartStream("a.wav", 1000, 0);
  SetNextStreamFastVoice();
  const u32 whole = StartStream("stereo.wav", 1000, 0);
  EXPECT_EQ(FindStreamForTests(fast)->fast_voice, 1u);
  EXPECT_EQ(FindStreamForTests(whole)->fast_voice, 1u);
  const u32 plain = StartStream("c.wav", 0, 0);  // the flag is for the next stream only
  EXPECT_EQ(FindStreamForTests(plain)->fast_voice, 0u);
  RunStreamPass();
  RunFor(2000);
  EXPECT_EQ(CountStreamsForTests(), 0u);
  // Constant data has no falling edge, so every period is 256 samples: of the first two chunks
  // (35,280 samples, read at once) 68 periods are kept, of the last 8,820 samples 16.
  const size_t voice = 68 * 256 + 16 * 256;
  const i16 both = static_cast<i16>(std::lrint((kA + kB) * std::pow(10.0, -1 / 2000.0)));
  EXPECT_EQ(static_cast<size_t>(std::count(heard_.begin(), heard_.end(), both)), voice);
  EXPECT_EQ(Count(kB), 44100 - voice);  // the stereo file is heard whole
}

TEST_F(StreamPlayer, AResetFreesEveryStreamAndForgetsTheNextStreamOptions) {
  StartStream("a.wav", 1000, 1);
  RunStreamPass();
  StartStream("b.wav", 1000, 1);
  SetNextStreamFastVoice();
  SetNextStreamPan(-3000);
  InitDDS();
  EXPECT_EQ(CountStreamsForTests(), 0u);
  EXPECT_EQ(GetSoundMixer().BufferCount(), 1u);  // the keep-alive only
  const u32 id = StartStream("a.wav", 1000, 1);
  EXPECT_EQ(FindStreamForTests(id)->fast_voice, 0u);
  EXPECT_EQ(FindStreamForTests(id)->pan_request, 0);
}

TEST_F(StreamPlayer, StreamsWhoseBuffersTheDeviceDroppedEndWhenItComesBack) {
  const u32 id = StartStream("a.wav", 1000, 1);
  RunStreamPass();
  ReleaseDirectSound();
  RunStreamPass();  // no device: the pass ends before any visit
  EXPECT_EQ(GetStreamStatus(id), 1);
  ASSERT_EQ(InitDirectSound(), 0);
  Step();  // its buffer is gone: the write fails and the stream ends
  EXPECT_EQ(CountStreamsForTests(), 0u);
}

class ManyStreams : public AudioTest {};

TEST_F(ManyStreams, FortyStreamsOnTheRealPassTimingNeverRunDry) {
  // The clock moves the cursors, and each pass pauses 10 ms before every stream, as it runs.
  ASSERT_EQ(InitDirectSound(), 0);
  AddFile("d.wav", ConstantWav(2, 44100, 88200, 500, -500));
  std::vector<u32> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(StartStream("d.wav", 1000, 1));
  for (int pass = 0; pass < 40; ++pass) {
    AdvanceTestClock(100);
    RunStreamPass();
    for (u32 id : ids) {
      TStream* s = FindStreamForTests(id);
      ASSERT_NE(s, nullptr);
      u32 cursor = 0;
      u64 played = 0;
      ASSERT_TRUE(GetSoundBufferPosition(s->buffer, &cursor, &played));
      ASSERT_EQ(s->overruns, 0u) << "pass " << pass;
      ASSERT_LE(played, s->written_total) << "pass " << pass;
      // More than one pass (about half a second here) stays queued.
      ASSERT_GT(s->written_total - played, 176400u * 6 / 10) << "pass " << pass;
    }
  }
  EXPECT_GT(TimeGetTime() - 1000000u, 16000u);  // 40 passes of 40 streams: over 16 s of sound
}

TEST_F(ManyStreams, ACursorFoundPastTheWrittenDataWritesFromTheCursor) {
  ASSERT_EQ(InitDirectSound(), 0);
  SetStreamVisitPauseMs(0);
  AddFile("d.wav", ConstantWav(2, 44100, 88200, 500, -500));
  const u32 id = StartStream("d.wav", 1000, 1);
  RunStreamPass();
  AdvanceTestClock(3000);  // the thread stalls: 3 s of a 1.2 s lead
  RunStreamPass();
  TStream* s = FindStreamForTests(id);
  u32 cursor = 0;
  u64 played = 0;
  GetSoundBufferPosition(s->buffer, &cursor, &played);
  EXPECT_EQ(s->overruns, 1u);
  const u32 queued = (s->write_position + kStreamRingBytes - cursor) % kStreamRingBytes;
  EXPECT_EQ(static_cast<u64>(queued), s->written_total - played);  // fresh data right after the cursor
  EXPECT_GT(queued, kStreamRingBytes - kStreamRefillFreeBytes - 1);
}

TEST(FastVoice, PeriodsEndAtTheSteepestFallAcrossZero) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, std::pair<i16, i16>>> pairs;  // sample i and i + 1
    size_t period;
  } cases[] = {
      {"no fall: 256", {}, 256},
      {"one fall at 300", {{300, {100, -100}}}, 301},
      {"the steeper of two", {{280, {50, -50}}, {400, {2500, -2500}}}, 401},
      {"a tie: the first", {{300, {100, -100}}, {350, {150, -50}}}, 301},
      {"zero counts as not negative", {{320, {0, -1}}}, 321},
      {"before 256 is not looked at", {{255, {3000, -3000}}}, 256},
      {"the last pair looked at is 510/511", {{510, {10, -10}}}, 511},
  };
  for (const Case& c : cases) {
    std::vector<i16> w(512, -1);  // only the pairs placed fall from >= 0 to < 0
    for (const auto& p : c.pairs) {
      w[p.first] = p.second.first;
      w[p.first + 1] = p.second.second;
    }
    EXPECT_EQ(FindVoicePeriod(w.data()), c.period) << c.what;
  }
}

TEST(FastVoice, APeriodicVoiceKeepsEveryOtherPeriodAndStaysContinuous) {
  // A square wave of period 300 that falls across zero after phase 149.
  auto wave = [](size_t i) -> i16 { return (i % 300) < 150 ? 3000 : -3000; };
  std::vector<i16> in(6000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = wave(i);
  std::vector<i16> out;
  CompressFastVoice(in.data(), in.size(), &out);
  // 450 samples are dropped first (the fall at 449), then periods of 300 are kept and dropped
  // in turn: nine kept before fewer than 512 samples remain.
  ASSERT_EQ(out.size(), 2700u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], wave(150 + i)) << i;
  CompressFastVoice(in.data(), 511, &out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quenor

namespace quenor {
namespace {
using namespace audiotest;

class StreamList : public AudioTest {};

TEST_F(StreamList, StreamsStoppedBeforeTheThreadOpensThemDoNotPileUp) {
  ASSERT_EQ(InitDirectSound(), 0);
  AddFile("a.wav", ConstantWav(1, 44100, 4410, 100));
  u32 last = 0;
  for (int tick = 0; tick < 500; ++tick) {  // a sound restarted on every tick, no pass between
    StopStream(last);
    last = StartStream("a.wav", 1000, 0);
  }
  EXPECT_EQ(CountStreamsForTests(), 1u);
  FadeOutStream(last, 0, 1000);  // not opened yet: ends at once, and goes
  EXPECT_EQ(CountStreamsForTests(), 0u);
  const u32 opened = StartStream("a.wav", 1000, 1);
  RunStreamPass();
  StopStream(opened);  // an opened stream is left to the thread
  EXPECT_EQ(CountStreamsForTests(), 1u);
  EXPECT_EQ(GetStreamStatus(opened), 0);
  RunStreamPass();
  EXPECT_EQ(CountStreamsForTests(), 0u);
}

}  // namespace
}  // namespace quenor
