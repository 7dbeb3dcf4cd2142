// The device and buffer layer: centibels, the repeated-volume rule, one warning without retry,
// and release and reopen with buffers that streams still hold.
#include "audio_test_util.h"
#include "platform/sjis.h"

namespace quenor {
namespace {
using namespace audiotest;

// The expected values follow 2000 * log10(volume / full), cut toward zero: 750 of 1000 gives
// -249.88, so -249. Results stay between -10000 and 0: 1 of 10000000 would be -14000 and is held
// at -10000, a volume of zero or less gives -10000, and one above full, or a full of zero or less,
// gives 0.
TEST(Centibels, PerMilleVolumesBecomeTruncatedAttenuations) {
  struct Case {
    int volume, full, cb;
  } cases[] = {{1000, 1000, 0},      {750, 1000, -249},    {500, 1000, -602},  {250, 1000, -1204},
               {50, 1000, -2602},    {5, 1000, -4602},     {100, 1000, -2000}, {10, 1000, -4000},
               {1, 1000, -6000},     {0, 1000, -10000},    {-7, 1000, -10000}, {2000, 1000, 0},
               {1, 100000, -10000},  {1, 10000000, -10000}, {300, 0, 0},       {300, -5, 0}};
  for (const Case& c : cases) EXPECT_EQ(VolumeToCentibels(c.volume, c.full), c.cb) << c.volume << "/" << c.full;
}

// A frame is 2 channels of 2 bytes, hence 4 bytes and 44100 * 4 = 176400 bytes per second; the
// 4000-byte buffers below hold 1000 frames.
TPcmFormat Stereo16() {
  TPcmFormat f;
  f.channels = 2;
  f.rate = 44100;
  f.bits = 16;
  f.block_align = 4;
  f.bytes_per_second = 176400;
  return f;
}

class DeviceLayer : public AudioTest {};

TEST_F(DeviceLayer, ARepeatedLevelIsSentOneCentibelLower) {
  ASSERT_EQ(InitDirectSound(), 0);
  TSoundBufferNode* n = NewSoundBuffer(nullptr, 4000, Stereo16());
  ASSERT_NE(n, nullptr);
  // Each level is compared with the value last sent, not last asked for: after -602 went out as
  // -603, asking for -603 is a repeat and sends -604. At -10000 there is no room below, so the
  // repeat goes up to -9999.
  struct Step {
    int level, sent;
  } steps[] = {{0, -1}, {-602, -602}, {-602, -603}, {-603, -604}, {-10000, -10000}, {-10000, -9999}, {0, 0}};
  for (const Step& s : steps) {
    SetSoundBufferVolume(n, s.level);
    EXPECT_EQ(n->last_volume, s.sent) << s.level;
  }
  ReleaseSoundBuffer(n);
}

TEST_F(DeviceLayer, AFailedStartWarnsOnceAndIsNotTriedAgain) {
  ClockSoundOutput broken(true);
  SetSoundOutput(&broken);
  // The first failure returns 1 and shows the box; later calls return -1 without another.
  EXPECT_EQ(InitDirectSound(), 1);
  EXPECT_EQ(InitDirectSound(), -1);
  EXPECT_EQ(IsDirectSoundReady(), 0);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("DirectSoundのイニシャライズに失敗しました"));
  EXPECT_EQ(boxes_.Records()[0].style & kBoxIconMask, kBoxIconWarning);
  EXPECT_EQ(StartStream("a.wav", 1000, 0), 0u);  // every stream call finds no device
  // The output is a local of this test, so its pointer is withdrawn before it goes out of scope.
  SetSoundOutput(nullptr);
}

TEST_F(DeviceLayer, ReleaseDropsEveryBufferAndTheNextStartReopensWithItsKeepAlive) {
  ASSERT_EQ(InitDirectSound(), 0);
  EXPECT_EQ(GetSoundMixer().BufferCount(), 1u);  // the silent keep-alive
  TSoundBufferNode* held = NewSoundBuffer(nullptr, 4000, Stereo16());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(GetSoundMixer().BufferCount(), 2u);
  ReleaseDirectSound();
  EXPECT_EQ(IsDirectSoundReady(), 0);
  EXPECT_EQ(GetSoundMixer().BufferCount(), 0u);
  // The node a stream holds stays valid but does nothing.
  EXPECT_EQ(held->buffer, 0u);
  // With no buffer behind the node the level is not even remembered, so last_volume stays 0
  // instead of becoming -500.
  SetSoundBufferVolume(held, -500);
  EXPECT_EQ(held->last_volume, 0);
  TSoundLock span;
  EXPECT_FALSE(LockSoundBuffer(held, 0, 4, &span));
  EXPECT_EQ(NewSoundBuffer(nullptr, 4000, Stereo16()), nullptr);
  ASSERT_EQ(InitDirectSound(), 0);
  EXPECT_EQ(GetSoundMixer().BufferCount(), 1u);
  ReleaseSoundBuffer(held);  // frees the node, leaves the new keep-alive alone
  EXPECT_EQ(GetSoundMixer().BufferCount(), 1u);
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(DeviceLayer, BuffersHoldTheirPcmAndRefuseFormatsTheMixerCannotPlay) {
  ASSERT_EQ(InitDirectSound(), 0);
  TPcmFormat bad = Stereo16();
  bad.channels = 6;
  bad.block_align = 12;
  EXPECT_EQ(NewSoundBuffer(nullptr, 1200, bad), nullptr);
  std::vector<u8> pcm = Samples16({1200, -1200, 1200, -1200});
  // Eight bytes are two stereo frames, the same two that the mix below asks for.
  TSoundBufferNode* n = NewSoundBuffer(pcm.data(), 8, Stereo16());
  ASSERT_NE(n, nullptr);
  // Heard at full volume (no level sent yet) from position 0 once restarted.
  RestartSoundBuffer(n, 1);
  std::vector<i16> out(4);
  GetSoundMixer().Mix(out.data(), 2);
  EXPECT_EQ(out, (std::vector<i16>{1200, -1200, 1200, -1200}));
  ReleaseSoundBuffer(n);
}

}  // namespace
}  // namespace quenor
