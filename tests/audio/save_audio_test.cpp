// The audio block of the save header: read from a header built by hand byte by byte, written
// at its offsets without touching the reserved words, the rule for which sounds are saved, and
// the replay on load.
#include <cstring>

#include "audio/save_audio.h"
#include "channel_test_util.h"

namespace quenor {
namespace {
using namespace audiotest;

constexpr size_t kHeaderBytes = 1948;

void PutText(std::vector<u8>& h, size_t at, const char* s) { std::memcpy(h.data() + at, s, std::strlen(s) + 1); }
void PutInt(std::vector<u8>& h, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) h[at + i] = static_cast<u8>(v >> (8 * i));
}
u32 IntAt(const std::vector<u8>& h, size_t at) {
  return h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) | (static_cast<u32>(h[at + 3]) << 24);
}
std::string TextAt(const std::vector<u8>& h, size_t at) { return reinterpret_cast<const char*>(h.data() + at); }

// A save header as another program would write it: garbage everywhere but the audio fields.
std::vector<u8> HandBuiltHeader() {
  std::vector<u8> h(kHeaderBytes, 0xCC);
  PutText(h, 172, "bgm.wav");
  PutText(h, 428, "loop.ogg");
  PutText(h, 684, "se.wav");       // sound
  PutText(h, 812, "");             // sound loop file
  PutText(h, 940, "");             // sound2: not saved
  PutText(h, 1068, "");
  PutText(h, 1196, "gone.wav");    // sound3: missing on load
  PutText(h, 1324, "");
  PutText(h, 1452, "se2.wav");     // sound4 with a loop file
  PutText(h, 1580, "loop.ogg");
  PutInt(h, 1708, 600);            // music volume
  PutInt(h, 1716, 0x40000003);     // music loop
  PutInt(h, 1740, 123);            // voice volume
  PutInt(h, 1844, 700);
  PutInt(h, 1848, 10);
  PutInt(h, 1852, 20);
  PutInt(h, 1856, 400);
  return h;
}

class SavedAudio : public AudioCallTest {
 protected:
  void SetUp() override {
    AudioCallTest::SetUp();
    for (const char* n : {"bgm.wav", "se.wav", "se2.wav"}) AddFile(n, ConstantWav(1, 44100, 22050, 1000));
    AddFile("loop.ogg", ReadBytes(FixturePath("tone-mono.ogg")));
  }
};

TEST_F(SavedAudio, ReadsEveryFieldAtItsOffset) {
  std::vector<u8> h = HandBuiltHeader();
  std::memset(h.data() + 1324, 'x', 128);  // sound3's loop slot without its NUL
  TSaveAudio a;
  ASSERT_TRUE(ReadSaveAudio(h.data(), h.size(), &a));
  EXPECT_STREQ(a.music_file, "bgm.wav");
  EXPECT_STREQ(a.music_loop_file, "loop.ogg");
  EXPECT_STREQ(a.sound_file[0], "se.wav");
  EXPECT_STREQ(a.sound_file[1], "");
  EXPECT_STREQ(a.sound_file[2], "gone.wav");
  EXPECT_STREQ(a.sound_loop_file[2], "");  // unterminated: read as empty
  EXPECT_STREQ(a.sound_file[3], "se2.wav");
  EXPECT_STREQ(a.sound_loop_file[3], "loop.ogg");
  EXPECT_EQ(a.music_volume, 600);
  EXPECT_EQ(a.music_loop, 0x40000003);
  EXPECT_EQ(a.voice_volume, 123);
  EXPECT_EQ(a.sound_volume[0], 700);
  EXPECT_EQ(a.sound_volume[1], 10);
  EXPECT_EQ(a.sound_volume[2], 20);
  EXPECT_EQ(a.sound_volume[3], 400);
  EXPECT_FALSE(ReadSaveAudio(h.data(), 1859, &a));
}

TEST_F(SavedAudio, WritesTheChannelsAtTheirOffsetsAndOnlyEndlessSoundsWithAStream) {
  Call("music_vol", {I(650)});
  Call("music_with_loop", {S("bgm"), S("loop")});
  Call("voice_vol", {I(345)});
  Call("sound_vol", {I(222)});
  Call("sound_with_loop", {S("se"), S("loop")});        // loops without end: saved
  Call("sound2", {S("se"), I(0x40000002)});            // counted: not saved
  Call("sound3", {S("se")});                           // once: not saved
  Call("sound4", {S("se2"), I(7)});                    // endless...
  Call("sound4_stop");                                 // ...but stopped: not saved
  std::vector<u8> h(kHeaderBytes, 0xCC);
  ASSERT_TRUE(SaveAudioState(h.data(), h.size()));
  EXPECT_EQ(TextAt(h, 172), "bgm.wav");
  EXPECT_EQ(TextAt(h, 428), "loop.ogg");
  EXPECT_TRUE(std::all_of(h.begin() + 172 + 8, h.begin() + 428, [](u8 b) { return b == 0; }));  // padded
  EXPECT_EQ(TextAt(h, 684), "se.wav");
  EXPECT_EQ(TextAt(h, 812), "loop.ogg");
  for (size_t at : {940, 1068, 1196, 1324, 1452, 1580}) EXPECT_EQ(h[at], 0) << at;
  EXPECT_EQ(IntAt(h, 1708), 650u);
  EXPECT_EQ(IntAt(h, 1716), 1u);
  EXPECT_EQ(IntAt(h, 1740), 1000u);  // the voice volume as last set by a play (none yet)
  EXPECT_EQ(IntAt(h, 1844), 222u);
  EXPECT_EQ(IntAt(h, 1848), 1000u);
  // The reserved words and everything past the block are the save writer's.
  for (size_t at : {1712, 1720, 1736, 1744, 1800, 1840, 1860, 1947}) EXPECT_EQ(h[at], 0xCC) << at;
  EXPECT_FALSE(SaveAudioState(h.data(), 1000));
}

TEST_F(SavedAudio, NamesTooLongForTheirSlotAreLeftOutAndLogged) {
  const std::string base(130, 'n');
  AddFile(base + ".wav", ConstantWav(1, 44100, 100, 1));
  Call("sound_with_loop", {S(base.c_str()), S("loop")});
  ASSERT_NE(AudioChannel(kSoundChannel).stream_id, 0);
  std::vector<u8> h(kHeaderBytes, 0xCC);
  SaveAudioState(h.data(), h.size());
  EXPECT_EQ(h[684], 0);
  EXPECT_EQ(TextAt(h, 812), "loop.ogg");
  EXPECT_NE(Log().find("too long for the save file"), std::string::npos);
}

TEST_F(SavedAudio, ReplaysTheMusicAndTheSavedSoundsLooping) {
  const std::vector<u8> h = HandBuiltHeader();
  ResetAudio();
  ASSERT_TRUE(RestoreAudioState(h.data(), h.size()));
  const TAudioChannel& m = AudioChannel(kMusicChannel);
  TStream* music = StreamOf(m.stream_id);
  ASSERT_NE(music, nullptr);
  EXPECT_STREQ(music->file, "bgm.wav");
  EXPECT_STREQ(music->second_file, "loop.ogg");
  EXPECT_EQ(music->loop, 0x40000003);
  EXPECT_EQ(music->volume, 600 * 800 / 1000);
  EXPECT_EQ(m.current_volume, 600);
  TStream* sound = StreamOf(AudioChannel(kSoundChannel).stream_id);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->loop, 1);
  EXPECT_EQ(sound->volume, 700 * 500 / 1000);
  EXPECT_EQ(AudioChannel(kSoundChannel + 1).stream_id, 0);
  EXPECT_EQ(AudioChannel(kSoundChannel + 2).stream_id, 0);  // missing: reported and skipped
  EXPECT_NE(Log().find("sound3 : ファイル[gone.wav]が存在しません"), std::string::npos);
  TStream* sound4 = StreamOf(AudioChannel(kSoundChannel + 3).stream_id);
  ASSERT_NE(sound4, nullptr);
  EXPECT_STREQ(sound4->second_file, "loop.ogg");
  EXPECT_EQ(sound4->loop, 1);
  EXPECT_EQ(sound4->volume, 400 * 500 / 1000);
  EXPECT_EQ(AudioChannel(kSoundChannel + 3).next_volume, 1000);
  EXPECT_EQ(AudioChannel(kVoiceChannel).current_volume, 1000);  // the voice volume is not read back
  EXPECT_EQ(CountStreamsForTests(), 3u);
}

}  // namespace
}  // namespace quenor
