// What a player hears: an assembled script plays music with a loop file, a panned sound and a
// voice through the real stream thread on the real clock, into a device that plays exactly at
// the clock's pace, and the captured output has the lengths, gains and pan the volumes give;
// without an audio device for SDL, the cursors follow the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/channels.h"
#include "audio/dsound.h"
#include "audio/stream.h"
#include "files/accessors.h"
#include "files/archive.h"
#include "files/env.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"
#include "platform/sound.h"
#include "qasm/qasm.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/thread.h"

namespace quenor {
namespace {

void Put16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}
// A mono 16-bit 44,100 Hz WAV of one constant sample.
std::vector<u8> ConstantMono(u32 frames, i16 value) {
  std::vector<u8> v{'R', 'I', 'F', 'F'};
  Put32(v, 36 + frames * 2);
  for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<u8>(c));
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, 1);
  Put32(v, 44100);
  Put32(v, 88200);
  Put16(v, 2);
  Put16(v, 16);
  for (char c : std::string("data")) v.push_back(static_cast<u8>(c));
  Put32(v, frames * 2);
  for (u32 i = 0; i < frames; ++i) Put16(v, static_cast<u16>(value));
  return v;
}
void Write(const std::filesystem::path& p, const std::vector<u8>& b) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// The level a per-mille stream volume is heard at: its centibels as gain.
double Gain(int per_mille) { return std::pow(10.0, VolumeToCentibels(per_mille, 1000) / 2000.0); }

struct Span {
  i16 left, right;
  size_t frames;
};

const char* kScript = R"(.entry main
.lines 30
main:
  line 1
  push.i 500
  sys.d music_vol 1
  push.s "loop"
  push.s "intro"
  sys.d music_with_loop 2
  push.i 1900
  sys.d wait 1
  sys.d music_stop 0
  push.i 600
  sys.d wait 1
  push.i -2000
  sys.d sound_pan 1
  push.s "click"
  sys.d sound 1
  sys.d sound_wait 0
  push.i 600
  sys.d wait 1
  push.s "v001.ogg"
  sys.d voice_direct 1
  sys.d voice_wait 0
  push.i 600
  sys.d wait 1
  ret
)";

class DiskOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("quenor-audio-sdl-" + std::to_string(getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "game");
    SetSettingsRootsForTests((dir_ / "config").string(), (dir_ / "machine").string());
    SetEnvTextForTests("MUSICVOL 800\nVOICEVOL 900\nSOUNDVOL 500\n[EOF]\n");
    ResetAccessorsForTests();
    ResetUserSettingsForTests();
    SetBoxBackend(&boxes_);
    ForceScriptErrorMode(0);
  }
  void TearDown() override {
    CloseSoundDevice();
    SetSoundOutput(nullptr);
    FreeAllThreads();
    ReleaseQuenor();
    ClearSyscallRegistrations();
    SetBoxBackend(nullptr);
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    SetSettingsRootsForTests("", "");
    ResetArchiveSetsForTests();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  ScriptedBoxBackend boxes_;
  std::vector<i16> heard_;  // what the clock's device played: 16-bit stereo at 44,100 Hz
  ClockSoundOutput heard_device_{false, [this](const i16* frames, u32 n) { heard_.insert(heard_.end(), frames, frames + 2 * n); }};
};

// A device that plays at the wall clock's pace, to the frame: every call on the mixer first
// plays what the clock has moved on, so what the stream thread reads and frees has been heard
// however late any thread runs. (SDL's disk driver writes a period, then sleeps one; on a busy
// machine it falls behind the clock, and sounds that end on the clock lose their ends.)
TEST_F(DiskOutput, AScriptsMusicSoundAndVoiceAreHeardWithTheirLengthsGainsAndPan) {
  const std::filesystem::path game = dir_ / "game";
  Write(game / "intro.wav", ConstantMono(22050, 8000));  // 0.5 s
  Write(game / "loop.wav", ConstantMono(22050, 4000));
  Write(game / "click.wav", ConstantMono(8820, 10000));  // 0.2 s
  Write(game / "v001.wav", ConstantMono(13230, 6000));   // 0.3 s, asked for as .ogg
  SetArchiveBaseDir(game.c_str());
  RefreshHostDirCache();

  SetSoundOutput(&heard_device_);
  ASSERT_EQ(InitDirectSound(), 0);
  ASSERT_TRUE(IsSoundDeviceOpen());
  ClearSyscallRegistrations();
  RegisterDispatcherSyscalls();
  RegisterAudioSyscalls();
  ResetAudio();  // starts the stream thread

  qasm::AsmResult a = qasm::Assemble(kScript);
  ASSERT_TRUE(a.ok) << a.error;
  std::string error;
  TScriptObject* o = LoadObjectFromMemory("T", a.bytes.data(), a.bytes.size(), 0, &error);
  ASSERT_NE(o, nullptr) << error;
  TScriptThread* t = NewScriptThread(0);
  t->frames[0].ip = o->code + o->entry_offset;
  SelectThread(t);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  i32 r = -1;
  while (r < 0 && std::chrono::steady_clock::now() < until) r = RunScriptTick();
  ASSERT_GE(r, 0) << "the script did not end in time";
  ResetAudio();
  ReleaseDirectSound();
  CloseSoundDevice();
  SetSoundOutput(nullptr);
  EXPECT_TRUE(boxes_.Records().empty());

  // The capture as runs of one (left, right) pair.
  const std::vector<i16>& pcm = heard_;
  std::vector<Span> runs;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    if (!runs.empty() && runs.back().left == pcm[i] && runs.back().right == pcm[i + 1]) ++runs.back().frames;
    else runs.push_back({pcm[i], pcm[i + 1], 1});
  }
  std::vector<Span> sound;
  for (const Span& r : runs)
    if (r.left || r.right) sound.push_back(r);
  ASSERT_EQ(sound.size(), 4u) << "runs of sound";

  const i16 intro = static_cast<i16>(std::lrint(8000 * Gain(500 * 800 / 1000)));
  const i16 loop = static_cast<i16>(std::lrint(4000 * Gain(400)));
  EXPECT_EQ(sound[0].left, intro);
  EXPECT_EQ(sound[0].right, intro);
  EXPECT_EQ(sound[0].frames, 22050u);  // the intro once, and at once the loop file
  EXPECT_EQ(sound[1].left, loop);
  EXPECT_EQ(sound[1].right, loop);
  // The loop file repeats until music_stop, about 1.4 s later (the stop is heard within a pass).
  EXPECT_GT(sound[1].frames, 22050u);
  EXPECT_LT(sound[1].frames, 44100u * 3);
  // The click: sound master 500 at full script volume, panned 2000 to the left.
  const double click = 10000 * Gain(500);
  EXPECT_EQ(sound[2].left, static_cast<i16>(std::lrint(click)));
  EXPECT_EQ(sound[2].right, static_cast<i16>(std::lrint(click * std::pow(10.0, -2000 / 2000.0))));
  EXPECT_EQ(sound[2].frames, 8820u);
  // The voice: voice master 900.
  const i16 voice = static_cast<i16>(std::lrint(6000 * Gain(900)));
  EXPECT_EQ(sound[3].left, voice);
  EXPECT_EQ(sound[3].right, voice);
  EXPECT_EQ(sound[3].frames, 13230u);
}

TEST_F(DiskOutput, WithoutAnAudioDeviceTheCursorsFollowTheClock) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SetSoundOutput(GetSdlSoundOutput());
  ASSERT_TRUE(OpenSoundDevice());
  EXPECT_FALSE(IsSdlSoundDeviceOpen());
  SoundMixer& m = GetSoundMixer();
  EXPECT_TRUE(m.IsClockDriven());
  TPcmFormat f{2, 44100, 16, 4, 176400};
  const SoundBufferId id = m.CreateBuffer(f, 176400);
  m.Play(id, true);
  const u32 t0 = TimeGetTime();
  u32 cursor = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (cursor < 44100 && std::chrono::steady_clock::now() < until) {
    SleepMs(20);
    m.GetPosition(id, &cursor);
  }
  const u32 elapsed = TimeGetTime() - t0;
  // Whole blocks, advancing with the clock (within the 20 ms steps of this loop).
  EXPECT_EQ(cursor % 4, 0u);
  EXPECT_GE(cursor, 44100u);
  EXPECT_LE(cursor / 4, (elapsed + 2) * 441 / 10);
  m.ReleaseBuffer(id);
  CloseSoundDevice();
  SetSoundOutput(nullptr);
}

}  // namespace
}  // namespace quenor
