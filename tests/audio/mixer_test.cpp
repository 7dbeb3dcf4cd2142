// The software mixer against closed-form expectations: gains, pan, rates, cursors, locks, clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/sound.h"

namespace quenor {
namespace {

// Checks a SoundMixer by giving it small PCM buffers whose output can be worked out by hand, then
// comparing the mixed samples and reported positions. A test usually describes a format with Pcm,
// writes sample bytes through Fill, starts the buffer with Play and pulls interleaved left/right
// samples with MixFrames, which also moves the cursors on. The two clock tests never call Mix:
// they advance the engine's test clock and look at positions or at the frames handed to a sink.
// Sizes and positions are in bytes, while Mix counts output frames at 44,100 Hz.
TPcmFormat Pcm(u16 channels, u32 rate, u16 bits) {
  TPcmFormat f;
  f.channels = channels;
  f.rate = rate;
  f.bits = bits;
  f.block_align = static_cast<u16>(channels * bits / 8);
  f.bytes_per_second = rate * f.block_align;
  return f;
}

// Writes `bytes` into a buffer from offset 0 through Lock/Unlock.
void Fill(SoundMixer& m, SoundBufferId id, const std::vector<u8>& bytes) {
  // Only part1 is copied, which is enough because a span that starts at offset 0 and fits the
  // buffer cannot wrap. A failed ASSERT here leaves Fill alone, and the calling test runs on.
  TSoundLock l;
  ASSERT_TRUE(m.Lock(id, 0, static_cast<u32>(bytes.size()), &l));
  std::copy(bytes.begin(), bytes.begin() + l.bytes1, l.part1);
  ASSERT_TRUE(m.Unlock(id, l));
}

std::vector<u8> Constant16(u32 frames, u16 channels, i16 left, i16 right) {
  std::vector<u8> v;
  for (u32 i = 0; i < frames; ++i) {
    for (u16 c = 0; c < channels; ++c) {
      // A mono buffer has only channel 0, so `right` is ignored there. The low byte goes first, as
      // 16-bit PCM stores it.
      const u16 s = static_cast<u16>(c == 0 ? left : right);
      v.push_back(static_cast<u8>(s));
      v.push_back(static_cast<u8>(s >> 8));
    }
  }
  return v;
}

std::vector<i16> MixFrames(SoundMixer& m, u32 frames) {
  std::vector<i16> out(frames * 2);
  m.Mix(out.data(), frames);
  return out;
}

// Centibels are hundredths of a decibel, so the amplitude factor is 10^(cb/2000): 16000 at -2000
// gives 1600. From -10000 down the side must be fully silent, not merely very quiet.
long Expected(double sample, double cb) { return std::lrint(cb <= -10000 ? 0.0 : sample * std::pow(10.0, cb / 2000.0)); }

TEST(Mixer, VolumeAndPanGiveTheirCentibelGainsOnEachSide) {
  struct Case {
    i32 volume, pan;
  } cases[] = {{0, 0}, {-602, 0}, {-2000, 0}, {-10000, 0}, {0, 2000}, {0, -2000}, {-602, 1204}, {0, 10000}, {0, -10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    SoundMixer m;
    SoundBufferId id = m.CreateBuffer(Pcm(2, 44100, 16), 4000);
    ASSERT_NE(id, 0u);
    Fill(m, id, Constant16(1000, 2, 16000, -12000));
    ASSERT_TRUE(m.SetVolume(id, c.volume));
    ASSERT_TRUE(m.SetPan(id, c.pan));
    ASSERT_TRUE(m.Play(id, true));
    std::vector<i16> out = MixFrames(m, 8);
    // Pan only ever attenuates the far side: a positive pan lowers the left, a negative one the
    // right, and it adds to the volume. Volume -602 with pan 1204 gives -1806 on the left (16000
    // becomes 2000) and -602 on the right (-12000 becomes -6000).
    const double left_cb = c.volume - (c.pan > 0 ? c.pan : 0);
    const double right_cb = c.volume + (c.pan < 0 ? c.pan : 0);
    for (int i = 0; i < 8; ++i) {
      EXPECT_NEAR(out[2 * i], Expected(16000, left_cb), 1);
      EXPECT_NEAR(out[2 * i + 1], Expected(-12000, right_cb), 1);
    }
  }
}

TEST(Mixer, MonoAndEightBitSourcesReachBothSidesAtFullScale) {
  SoundMixer m;
  SoundBufferId mono16 = m.CreateBuffer(Pcm(1, 44100, 16), 200);
  Fill(m, mono16, Constant16(100, 1, 5000, 0));
  SoundBufferId mono8 = m.CreateBuffer(Pcm(1, 44100, 8), 100);
  Fill(m, mono8, std::vector<u8>(100, 0xC0));  // (0xC0 - 128) x 256 = 16384
  m.Play(mono16, true);
  m.Play(mono8, true);
  std::vector<i16> out = MixFrames(m, 4);
  // Eight samples are four frames of both sides. The sum, 21384, stays below the 16-bit limit, so
  // clipping cannot hide a wrong gain.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 5000 + 16384);
}

// Three buffers add up to 60000 and -60000. A sum cut to 16 bits without clipping would wrap round
// to the wrong sign.
TEST(Mixer, SumsClipAtTheSixteenBitLimits) {
  SoundMixer m;
  for (int k = 0; k < 3; ++k) {
    SoundBufferId id = m.CreateBuffer(Pcm(2, 44100, 16), 400);
    Fill(m, id, Constant16(100, 2, 20000, -20000));
    m.Play(id, true);
  }
  std::vector<i16> out = MixFrames(m, 2);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

TEST(Mixer, CursorsMoveAtEachBufferRateAndInterpolateLinearly) {
  // A ramp 0, 100, 200, ... at 22,050 Hz: every second output frame lies half-way.
  std::vector<u8> ramp;
  for (int i = 0; i < 1000; ++i) {
    const u16 s = static_cast<u16>(i * 10);
    ramp.push_back(static_cast<u8>(s));
    ramp.push_back(static_cast<u8>(s >> 8));
  }
  struct Case {
    u32 rate, frequency;
    double source_per_output;
  } cases[] = {{22050, 0, 0.5}, {44100, 0, 1.0}, {22050, 44100, 1.0}, {44100, 88200, 2.0}, {11025, 0, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz played at " << c.frequency);
    SoundMixer m;
    SoundBufferId id = m.CreateBuffer(Pcm(1, c.rate, 16), 2000);
    Fill(m, id, ramp);
    // Frequency 0 is accepted and means the buffer's own rate, as the rows with 0 expect: 22,050
    // Hz then moves half a source frame per output frame.
    ASSERT_TRUE(m.SetFrequency(id, c.frequency));
    m.Play(id, true);
    std::vector<i16> out = MixFrames(m, 200);
    for (int i = 0; i < 200; ++i) EXPECT_NEAR(out[2 * i], 10.0 * i * c.source_per_output, 1.0) << i;
    u32 cursor = 0;
    u64 played = 0;
    ASSERT_TRUE(m.GetPosition(id, &cursor, &played));
    // The cursor counts whole source frames in bytes: at 11,025 Hz, 200 output frames cover 50
    // source frames, or 100 bytes. The fastest case uses 400 of the 1000 frames, so nothing wraps
    // and the running count equals the cursor.
    EXPECT_EQ(cursor, static_cast<u32>(200 * c.source_per_output) * 2);
    EXPECT_EQ(played, cursor);
  }
}

// Both ends matter: 99 is refused but 100 is taken. Volume can only attenuate, so even 1 is
// refused.
TEST(Mixer, FrequenciesOutsideTheRangeAreRefused) {
  SoundMixer m;
  SoundBufferId id = m.CreateBuffer(Pcm(2, 44100, 16), 400);
  EXPECT_FALSE(m.SetFrequency(id, 99));
  EXPECT_FALSE(m.SetFrequency(id, 200001));
  EXPECT_TRUE(m.SetFrequency(id, 100));
  EXPECT_FALSE(m.SetVolume(id, 1));
  EXPECT_FALSE(m.SetVolume(id, -10001));
  EXPECT_FALSE(m.SetPan(id, 10001));
}

TEST(Mixer, LoopingWrapsAndTheCountKeepsGrowingWhileAOneShotStopsAtItsEnd) {
  SoundMixer m;
  SoundBufferId loop = m.CreateBuffer(Pcm(2, 44100, 16), 400);  // 100 frames
  SoundBufferId once = m.CreateBuffer(Pcm(2, 44100, 16), 400);
  m.Play(loop, true);
  m.Play(once, false);
  // Neither buffer is filled, since only the cursors matter. 250 frames pass the 100-frame loop
  // twice and stop at frame 50, byte 200, while the played count reaches 1000 bytes.
  MixFrames(m, 250);
  u32 cursor = 0;
  u64 played = 0;
  m.GetPosition(loop, &cursor, &played);
  EXPECT_EQ(cursor, 50u * 4);
  EXPECT_EQ(played, 250u * 4);
  EXPECT_TRUE(m.IsPlaying(loop));
  EXPECT_FALSE(m.IsPlaying(once));
}

TEST(Mixer, PositionsAreWholeBlocks) {
  SoundMixer m;
  SoundBufferId id = m.CreateBuffer(Pcm(2, 44100, 16), 400);
  // Byte 7 lies inside the second 4-byte block and is rounded down to 4. Position 400 is one past
  // the end and is refused, not wrapped to 0.
  ASSERT_TRUE(m.SetPosition(id, 7));
  u32 cursor = 99;
  m.GetPosition(id, &cursor);
  EXPECT_EQ(cursor, 4u);
  EXPECT_FALSE(m.SetPosition(id, 400));
}

TEST(Mixer, LockSpansWrapAndOnlyUnlockPutsTheBytesIntoTheRing) {
  SoundMixer m;
  SoundBufferId id = m.CreateBuffer(Pcm(1, 44100, 16), 100);
  TSoundLock l;
  // 40 bytes from offset 80 of a 100-byte ring split into bytes 80 to 99 (part1) and 0 to 19
  // (part2).
  ASSERT_TRUE(m.Lock(id, 80, 40, &l));
  EXPECT_EQ(l.bytes1, 20u);
  EXPECT_EQ(l.bytes2, 20u);
  ASSERT_NE(l.part2, nullptr);
  TSoundLock again;
  EXPECT_FALSE(m.Lock(id, 0, 2, &again));  // already locked
  for (u32 i = 0; i < l.bytes1; i += 2) l.part1[i + 1] = 0x10;  // 4096 per sample
  for (u32 i = 0; i < l.bytes2; i += 2) l.part2[i + 1] = 0x20;  // 8192
  m.Play(id, true);
  EXPECT_EQ(MixFrames(m, 1)[0], 0);  // not in the ring yet
  ASSERT_TRUE(m.Unlock(id, l));
  // The one-frame mix above moved the cursor, so it is rewound for the frame numbers below to
  // match ring offsets: frames 0 to 9 hold part2, 10 to 39 were never written, and 40 to 49 hold
  // part1.
  m.SetPosition(id, 0);
  std::vector<i16> out = MixFrames(m, 50);
  EXPECT_EQ(out[0], 8192);
  EXPECT_EQ(out[2 * 9], 8192);
  EXPECT_EQ(out[2 * 10], 0);
  EXPECT_EQ(out[2 * 40], 4096);
  EXPECT_EQ(out[2 * 49], 4096);
  // The buffer is unlocked by now, so these refusals come from the spans themselves: longer than
  // the ring, starting at its end, and empty.
  EXPECT_FALSE(m.Lock(id, 0, 101, &l));
  EXPECT_FALSE(m.Lock(id, 100, 1, &l));
  EXPECT_FALSE(m.Lock(id, 0, 0, &l));
}

TEST(Mixer, RefusesFormatsItCannotPlay) {
  struct Case {
    u16 channels;
    u32 rate;
    u16 bits, block_align;
  } cases[] = {{0, 44100, 16, 0}, {3, 44100, 16, 6}, {2, 44100, 24, 6}, {2, 44100, 16, 2},
               {1, 0, 16, 2},     {1, 99, 16, 2},    {1, 200001, 8, 1}};
  SoundMixer m;
  for (const Case& c : cases) {
    TPcmFormat f;
    f.channels = c.channels;
    f.rate = c.rate;
    f.bits = c.bits;
    f.block_align = c.block_align;
    // 600 bytes is a whole number of blocks for each nonzero block_align in the table, so the size
    // gives no reason to refuse. The fourth row fails because its block_align of 2 does not match
    // the 4 bytes of a stereo 16-bit frame.
    EXPECT_EQ(m.CreateBuffer(f, 600), 0u) << c.channels << " " << c.rate << " " << c.bits << " " << c.block_align;
  }
  EXPECT_EQ(m.CreateBuffer(Pcm(2, 44100, 16), 6), 0u);  // not whole blocks
  EXPECT_EQ(m.BufferCount(), 0u);
}

TEST(Mixer, OnTheClockCursorsFollowTheEngineTime) {
  UseTestClock(true);
  SetTestClock(5000);
  SoundMixer m;
  m.SetClockDriven(true);
  // 705600 bytes last 4 s here and 16 s in the mono buffer, so neither wraps in the 1.5 s that
  // follow.
  SoundBufferId full = m.CreateBuffer(Pcm(2, 44100, 16), 705600);
  SoundBufferId half = m.CreateBuffer(Pcm(1, 22050, 16), 705600);
  m.Play(full, true);
  m.Play(half, true);
  AdvanceTestClock(1000);
  u32 a = 0, b = 0;
  m.GetPosition(full, &a);
  m.GetPosition(half, &b);
  EXPECT_EQ(a, 44100u * 4);
  EXPECT_EQ(b, 22050u * 2);
  // Stopping freezes this cursor at its 1000 ms position, while the other buffer gains 11025
  // frames in the next 500 ms.
  m.Stop(full);
  AdvanceTestClock(500);
  m.GetPosition(full, &a);
  m.GetPosition(half, &b);
  EXPECT_EQ(a, 44100u * 4);
  EXPECT_EQ(b, (22050u + 11025u) * 2);
  // Odd milliseconds add up: 3 x 1 ms is 132.3 frames, 132 of them whole.
  for (int i = 0; i < 3; ++i) AdvanceTestClock(1);
  u64 played = 0;
  m.GetPosition(half, &b, &played);
  EXPECT_EQ(played, (22050u + 11025u + 66u) * 2);
  UseTestClock(false);
}

TEST(Mixer, OnTheClockWithASinkTheFramesMovedOnAreHeardThere) {
  UseTestClock(true);
  SetTestClock(5000);
  SoundMixer m;
  std::vector<i16> heard;
  // `n` counts frames, so 2 * n samples are appended.
  m.SetClockDriven(true, [&](const i16* frames, u32 n) { heard.insert(heard.end(), frames, frames + 2 * n); });
  // 0.1 s at one level, then 0.1 s at another, heard once.
  std::vector<u8> pcm = Constant16(4410, 2, 1000, -2000);
  const std::vector<u8> second = Constant16(4410, 2, 300, 400);
  pcm.insert(pcm.end(), second.begin(), second.end());
  const SoundBufferId id = m.CreateBuffer(Pcm(2, 44100, 16), static_cast<u32>(pcm.size()));
  Fill(m, id, pcm);
  AdvanceTestClock(10);  // before the play: silence
  m.Play(id, false);
  // Odd steps, then a long one that takes several chunks; the end is heard when the clock stops.
  for (int i = 0; i < 7; ++i) AdvanceTestClock(3);
  m.IsPlaying(id);
  AdvanceTestClock(300);
  // The 300 ms before this switch must still be heard, although no query came in between. The 100
  // ms after it must add nothing: 10 + 21 + 300 = 331 ms, which is 14597 whole frames.
  m.SetClockDriven(false);
  AdvanceTestClock(100);
  m.IsPlaying(id);
  ASSERT_EQ(heard.size() % 2, 0u);
  ASSERT_EQ(heard.size() / 2, 331u * 441 / 10);  // 331 ms of frames, with the odd ones carried
  // Frames 0 to 440 are the 10 ms before the play, 441 to 4850 the first level, 4851 to 9260 the
  // second, and the rest silence, because a one-shot does not repeat. Comparing each frame exposes
  // any chunk that is lost, doubled or shifted.
  for (size_t f = 0; f < heard.size() / 2; ++f) {
    i16 l = 0, r = 0;
    if (f >= 441 && f < 441 + 4410) l = 1000, r = -2000;
    else if (f >= 441 + 4410 && f < 441 + 8820) l = 300, r = 400;
    ASSERT_EQ(heard[2 * f], l) << f;
    ASSERT_EQ(heard[2 * f + 1], r) << f;
  }
  EXPECT_FALSE(m.IsPlaying(id));
  UseTestClock(false);
}

}  // namespace
}  // namespace quenor
