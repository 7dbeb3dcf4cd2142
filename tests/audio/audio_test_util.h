// Helpers of the audio tests: a tiny RIFF/WAV writer, temporary game folders, and a fixture
// with the clock-driven device, a test clock and the stream thread's passes run by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_reports.h"
#include "audio/dsound.h"
#include "audio/stream.h"
#include "files/archive.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "platform/sound.h"

namespace quenor::audiotest {

inline void Put16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
inline void Put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}

// A "fmt " body: the 16 bytes of the wave format, then `extra` as it stands.
struct Fmt {
  u16 tag = 1;
  u16 channels = 2;
  u32 rate = 44100;
  u32 bytes_per_second = 0;  // 0: rate x block align
  u16 block_align = 0;       // 0: channels x bits / 8
  u16 bits = 16;
  std::vector<u8> extra;
};
inline std::vector<u8> FmtBody(const Fmt& f) {
  std::vector<u8> v;
  const u16 ba = f.block_align ? f.block_align : static_cast<u16>(f.channels * f.bits / 8);
  Put16(v, f.tag);
  Put16(v, f.channels);
  Put32(v, f.rate);
  Put32(v, f.bytes_per_second ? f.bytes_per_second : f.rate * ba);
  Put16(v, ba);
  Put16(v, f.bits);
  v.insert(v.end(), f.extra.begin(), f.extra.end());
  return v;
}
// The MS ADPCM extension: cbSize, samples per block, the coefficient count and pairs.
inline std::vector<u8> AdpcmExtra(u16 samples_per_block, u16 count, int pairs_written) {
  static const i16 kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  std::vector<u8> v;
  Put16(v, static_cast<u32>(4 + 4 * pairs_written));
  Put16(v, samples_per_block);
  Put16(v, count);
  for (int i = 0; i < pairs_written; ++i) {
    Put16(v, static_cast<u16>(kCoef[i % 7][0]));
    Put16(v, static_cast<u16>(kCoef[i % 7][1]));
  }
  return v;
}

// A chunk whose header gives `size` (the body's own size unless told otherwise).
inline std::vector<u8> Chunk(const char* id, const std::vector<u8>& body, long size = -1) {
  std::vector<u8> v(id, id + 4);
  Put32(v, size < 0 ? static_cast<u32>(body.size()) : static_cast<u32>(size));
  v.insert(v.end(), body.begin(), body.end());
  return v;
}
inline std::vector<u8> Riff(const std::vector<std::vector<u8>>& chunks) {
  std::vector<u8> body;
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<u8> v{'R', 'I', 'F', 'F'};
  Put32(v, static_cast<u32>(body.size() + 4));
  v.insert(v.end(), {'W', 'A', 'V', 'E'});
  v.insert(v.end(), body.begin(), body.end());
  return v;
}
// 16-bit samples, interleaved.
inline std::vector<u8> Samples16(const std::vector<i16>& s) {
  std::vector<u8> v;
  for (i16 x : s) Put16(v, static_cast<u16>(x));
  return v;
}
// A PCM WAV of `frames` frames of one constant value per channel.
inline std::vector<u8> ConstantWav(u16 channels, u32 rate, u32 frames, i16 left, i16 right = 0) {
  std::vector<i16> s;
  for (u32 i = 0; i < frames; ++i) {
    s.push_back(left);
    if (channels == 2) s.push_back(right);
  }
  Fmt f;
  f.channels = channels;
  f.rate = rate;
  return Riff({Chunk("fmt ", FmtBody(f)), Chunk("data", Samples16(s))});
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<u8>& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr) << p;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
inline std::vector<u8> ReadBytes(const std::filesystem::path& p) {
  std::vector<u8> v;
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return v;
  u8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

inline std::filesystem::path FixturePath(const char* name) {
  return std::filesystem::path(QUENOR_FIXTURES) / "audio" / name;
}

// A folder of its own per test, the archive base: sounds are loose files in it.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestClock(true);
    SetTestClock(1000000);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("quenor-audio-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ResetArchiveSetsForTests();
    SetArchiveBaseDir(dir_.c_str());
    SetBoxBackend(&boxes_);
    SetSoundOutput(nullptr);
    ResetStreamsForTests();
    ResetDirectSoundForTests();
    SetStreamThreadEnabled(false);
    SetStreamVisitPauseMs(10);
    TakeAudioReportsForTests();
  }
  void TearDown() override {
    ResetStreamsForTests();
    ResetDirectSoundForTests();
    TakeAudioReportsForTests();
    ServicePostedBoxes();
    SetBoxBackend(nullptr);
    ResetArchiveSetsForTests();
    UseTestClock(false);
    std::filesystem::remove_all(dir_);
  }
  // Puts a sound file into the game folder.
  void AddFile(const std::string& name, const std::vector<u8>& bytes) {
    WriteBytes(dir_ / name, bytes);
    RefreshHostDirCache();
  }
  void AddFixture(const std::string& as, const char* fixture) { AddFile(as, ReadBytes(FixturePath(fixture))); }

  std::filesystem::path dir_;
  ScriptedBoxBackend boxes_;
};

}  // namespace quenor::audiotest
