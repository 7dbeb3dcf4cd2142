// The mixer at 40 streams beside SDL_MixAudioFormat on the same buffers, and MS ADPCM and Ogg
// Vorbis decoding beside libsndfile and plain libvorbisfile on the same data, in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/sources.h"
#include "vorbis_writer.h"  // the demo's writer
#include "files/archive.h"
#include "platform/hostpath.h"
#include "platform/sound.h"

namespace {
using namespace quenor;

// Both mixer benchmarks report iterations * kStreams * kFrames items, so a rate is stereo frames
// of one stream per second and the two can be divided by each other.
constexpr int kStreams = 40;
constexpr u32 kFrames = 1024;  // one SDL callback's worth

// The generator is seeded by the caller, so the same seed and length give the same samples in
// every run.
std::vector<i16> Noise(size_t samples, u32 seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-6000, 6000);
  std::vector<i16> v(samples);
  for (i16& s : v) s = static_cast<i16>(d(rng));
  return v;
}

// 40 one-second stereo rings at the mix rate, each with its own volume and pan.
struct Rings {
  std::vector<std::vector<i16>> pcm;
  Rings() {
    // 2 * 44100 samples are 44100 stereo frames. Seeds 1 to 40 give each ring its own noise.
    for (int i = 0; i < kStreams; ++i) pcm.push_back(Noise(2 * 44100, static_cast<u32>(i + 1)));
  }
};
const Rings& TheRings() {
  // Built on the first call and then shared, so the mixer and SDL read identical samples.
  static Rings r;
  return r;
}

void BM_Mixer(benchmark::State& state) {
  SoundMixer m;
  // Two 16-bit channels make 4 bytes a frame, and 44100 frames a second make 176400 bytes a
  // second.
  const TPcmFormat f{2, 44100, 16, 4, 176400};
  for (int i = 0; i < kStreams; ++i) {
    const auto& src = TheRings().pcm[i];
    // Buffer sizes are in bytes while src counts i16 samples: 88200 samples become 176400 bytes.
    const SoundBufferId id = m.CreateBuffer(f, static_cast<u32>(src.size() * 2));
    TSoundLock l;
    m.Lock(id, 0, static_cast<u32>(src.size() * 2), &l);
    // The lock starts at offset 0 and spans the whole ring, so it does not cross the ring's end
    // and only the first part is filled.
    std::memcpy(l.part1, src.data(), l.bytes1);
    m.Unlock(id, l);
    m.SetVolume(id, -600);
    // i % 5 - 2 runs through -2 to 2, so the pans cycle through -2000, -1000, 0, 1000 and 2000;
    // stream 7 gets 0.
    m.SetPan(id, (i % 5 - 2) * 1000);
    m.Play(id, true);
  }
  std::vector<i16> out(kFrames * 2);
  for (auto _ : state) {
    m.Mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kStreams * kFrames);
}

// The same 40 buffers added by SDL at a volume of half (64 of 128).
void BM_SdlMix(benchmark::State& state) {
  std::vector<i16> out(kFrames * 2);
  size_t at = 0;
  for (auto _ : state) {
    // SDL_MixAudioFormat adds to what is already in the destination, so without this clear every
    // pass would pile onto the last one. The clear is part of the timed work.
    std::memset(out.data(), 0, out.size() * 2);
    for (int i = 0; i < kStreams; ++i) {
      const auto& src = TheRings().pcm[i];
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(src.data() + at),
                         AUDIO_S16LSB, kFrames * 4, 64);
    }
    // The position counts samples and moves by 2048, one callback of stereo. The modulus is 88200
    // - 2048 = 86152, so a read starting at the highest position still ends inside the ring: after
    // 86016 comes 88064 % 86152 = 1912. Both numbers are even, which keeps left and right in step.
    at = (at + kFrames * 2) % (TheRings().pcm[0].size() - kFrames * 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kStreams * kFrames);
}

// ---- MS ADPCM ----------------------------------------------------------------------------

struct AdpcmInput {
  TWaveFormat format;
  // Kept with its 8-byte chunk header, so it can go into the WAV image unchanged.
  std::vector<u8> fmt_chunk;
  std::vector<u8> data;  // the fixture's blocks repeated
  std::vector<u8> wav;   // the same as a WAV file in memory
  size_t frames = 0;
};

// A file that cannot be opened gives an empty vector, the same result as an empty file.
std::vector<u8> ReadFile(const std::string& path) {
  std::vector<u8> v;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  u8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

// Appends the low byte first, as RIFF sizes are stored: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}

const AdpcmInput& Adpcm() {
  static AdpcmInput in = [] {
    AdpcmInput a;
    const std::vector<u8> file = ReadFile(std::string(QUENOR_FIXTURES) + "/audio/adpcm-ffmpeg-stereo.wav");
    // Skips the 12 bytes of "RIFF", its size and "WAVE"; the chunks follow.
    size_t p = 12;
    std::vector<u8> blocks;
    while (p + 8 <= file.size()) {
      // The top byte is widened to u32 before the shift because a value of 128 or more would
      // otherwise land in the sign bit of an int.
      const u32 size = file[p + 4] | (file[p + 5] << 8) | (file[p + 6] << 16) | (static_cast<u32>(file[p + 7]) << 24);
      if (!std::memcmp(&file[p], "fmt ", 4)) a.fmt_chunk.assign(file.begin() + static_cast<long>(p), file.begin() + static_cast<long>(p + 8 + size));
      if (!std::memcmp(&file[p], "data", 4)) blocks.assign(file.begin() + static_cast<long>(p + 8), file.begin() + static_cast<long>(p + 8 + size));
      p += 8 + size;
    }
    ReadWaveFormat(a.fmt_chunk.data() + 8, static_cast<u32>(a.fmt_chunk.size() - 8), &a.format);
    // Drops a partial last block. If it stayed, every repeat after the first would start off a
    // block boundary. With blocks of 2048 bytes, 5000 bytes would be cut to 4096.
    blocks.resize(blocks.size() - blocks.size() % a.format.block_align);
    for (int i = 0; i < 40; ++i) a.data.insert(a.data.end(), blocks.begin(), blocks.end());
    a.frames = a.data.size() / a.format.block_align * a.format.samples_per_block;
    a.wav = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it: 4 bytes of "WAVE", the fmt chunk with its header, the
    // 8-byte data header and the data.
    Put32(a.wav, static_cast<u32>(4 + a.fmt_chunk.size() + 8 + a.data.size()));
    a.wav.insert(a.wav.end(), {'W', 'A', 'V', 'E'});
    a.wav.insert(a.wav.end(), a.fmt_chunk.begin(), a.fmt_chunk.end());
    a.wav.insert(a.wav.end(), {'d', 'a', 't', 'a'});
    Put32(a.wav, static_cast<u32>(a.data.size()));
    a.wav.insert(a.wav.end(), a.data.begin(), a.data.end());
    return a;
  }();
  return in;
}

void BM_AdpcmOurs(benchmark::State& state) {
  const AdpcmInput& a = Adpcm();
  // Each byte of 4-bit codes holds two samples and grows to 4 bytes of 16-bit PCM. Block headers
  // grow by less, so four times the input is an upper bound.
  std::vector<u8> out(4 * a.data.size());
  // In the stream's chunks, as the stream thread decodes.
  const u32 chunk = kAdpcmChunkBytes - kAdpcmChunkBytes % a.format.block_align;
  for (auto _ : state) {
    size_t got = 0;
    for (size_t at = 0; at < a.data.size(); at += chunk) {
      const u32 n = static_cast<u32>(std::min<size_t>(chunk, a.data.size() - at));
      // The result serves as a byte offset into out, so consecutive chunks are written end to end.
      got += DecodeMsAdpcm(a.format, a.data.data() + at, n, out.data() + got);
    }
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * a.frames));
}

// A read position over bytes it does not own; the vector must outlive it. The five functions below
// get it back through libsndfile's user pointer.
struct MemFile {
  const std::vector<u8>* bytes;
  sf_count_t at = 0;
};
sf_count_t MemLength(void* u) { return static_cast<sf_count_t>(static_cast<MemFile*>(u)->bytes->size()); }
sf_count_t MemSeek(sf_count_t off, int whence, void* u) {
  MemFile* m = static_cast<MemFile*>(u);
  m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : MemLength(u) + off;
  return m->at;
}
// Clamps the count to what is left: at position 90 of 100, a request for 20 returns 10. At or past
// the end it returns 0, which libsndfile takes as the end of the file.
sf_count_t MemRead(void* ptr, sf_count_t count, void* u) {
  MemFile* m = static_cast<MemFile*>(u);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, MemLength(u) - m->at));
  std::memcpy(ptr, m->bytes->data() + m->at, static_cast<size_t>(n));
  m->at += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* u) { return static_cast<MemFile*>(u)->at; }

void BM_AdpcmLibsndfile(benchmark::State& state) {
  const AdpcmInput& a = Adpcm();
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  // Room for 8192 frames of two channels, since sf_readf_short counts frames and not single
  // samples.
  std::vector<i16> out(8192 * 2);
  for (auto _ : state) {
    // A new MemFile starts at position 0, so each iteration parses the header and decodes the
    // whole image again. It has to stay alive until sf_close.
    MemFile mf{&a.wav};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mf);
    if (!f) {
      // With no handle to ask, a null argument yields the error of the failed open.
      state.SkipWithError(sf_strerror(nullptr));
      return;
    }
    sf_count_t total = 0, n;
    while ((n = sf_readf_short(f, out.data(), 8192)) > 0) total += n;
    sf_close(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations() * a.frames));
}

// ---- Ogg Vorbis --------------------------------------------------------------------------

// Ten seconds of two mixed tones and noise, encoded with libvorbisenc at quality 0.3.
std::vector<u8> EncodeOgg() {
  const int rate = 44100, seconds = 10;
  const std::vector<i16> noise = Noise(static_cast<size_t>(rate) * seconds, 9);
  std::vector<float> s(noise.size() * 2);
  for (size_t i = 0; i < noise.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The noise peaks at 6000 / 65536, about 0.092, so with the tone a sample stays within about
    // 0.492 of zero and never clips. The right channel subtracts the same noise, so the channels
    // differ in more than pitch.
    s[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t) + noise[i] / 65536.0);
    s[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 659 * t) - noise[i] / 65536.0);
  }
  return soundgen::EncodeVorbisStereo(s, rate, 0.3f, 7);
}

// The encoded file in a folder of its own, which is also the archive base.
const std::string& OggPath() {
  static std::string path = [] {
    // The process id keeps runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("quenor-bench-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string p = (dir / "music.ogg").string();
    const std::vector<u8> bytes = EncodeOgg();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Comes after the file is written and closed, so that the base folder and the refreshed cache
    // are set up with music.ogg already in place.
    SetArchiveBaseDir(dir.c_str());
    RefreshHostDirCache();
    return p;
  }();
  return path;
}

// 10 seconds at 44100 Hz; must change together with the rate and length in EncodeOgg.
constexpr i64 kOggFrames = 441000;

void BM_OggOurs(benchmark::State& state) {
  // Called for its side effects: the first call writes the file and sets the archive base that the
  // bare name below relies on.
  OggPath();
  for (auto _ : state) {
    TOggDecoder* d = CreateOggDecoder("music.ogg", "", 0);
    if (!d) {
      state.SkipWithError("the encoded file does not open");
      return;
    }
    std::vector<u8> pcm;
    size_t total = 0;
    while (IsOggFinished(d) != 1) {
      ReadOggPcm(d, kPcmChunkBytes, &pcm);
      total += pcm.size();
    }
    FreeOggDecoder(d);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kOggFrames);
}

void BM_OggVorbisfile(benchmark::State& state) {
  const std::string& path = OggPath();
  std::vector<char> buf(kPcmChunkBytes);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
      state.SkipWithError("ov_fopen failed");
      return;
    }
    // ov_read is asked for little-endian, 16-bit, signed samples. It returns bytes and may fill
    // only part of the buffer, so the loop adds up the counts until 0 (the end) or a negative
    // error.
    int section = 0;
    long n;
    size_t total = 0;
    while ((n = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section)) > 0) total += static_cast<size_t>(n);
    ov_clear(&vf);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kOggFrames);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  // Stores each rate under the benchmark's name, then hands the runs on so that the usual table
  // still prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("mixer/40_streams", BM_Mixer);
  benchmark::RegisterBenchmark("sdl_mix/40_streams", BM_SdlMix);
  benchmark::RegisterBenchmark("adpcm/ours", BM_AdpcmOurs);
  benchmark::RegisterBenchmark("adpcm/libsndfile", BM_AdpcmLibsndfile);
  benchmark::RegisterBenchmark("ogg/ours", BM_OggOurs);
  benchmark::RegisterBenchmark("ogg/libvorbisfile", BM_OggVorbisfile);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Pair {
    const char* label;
    const char* ours;
    const char* ref;
  } pairs[] = {
      {"mixer_per_stream_vs_sdl_mix", "mixer/40_streams", "sdl_mix/40_streams"},
      {"adpcm_decode_vs_libsndfile", "adpcm/ours", "adpcm/libsndfile"},
      {"ogg_decode_vs_libvorbisfile", "ogg/ours", "ogg/libvorbisfile"},
  };
  std::printf("\nTime of ours relative to the reference on the same work (above 1: ours is slower):\n");
  for (const Pair& p : pairs) {
    // Looking up a name that did not run inserts 0, and the test below then leaves that pair out
    // instead of dividing by zero.
    const double ours = reporter.rates[p.ours], ref = reporter.rates[p.ref];
    // Rates are the inverse of time, so the reference goes on top: 50 million items/s against 100
    // million prints 2.00, twice as slow.
    if (ours > 0 && ref > 0) std::printf("%s %.2f\n", p.label, ref / ours);
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at exit.
  std::filesystem::remove_all(std::filesystem::path(OggPath()).parent_path(), ec);
  benchmark::Shutdown();
  return 0;
}
