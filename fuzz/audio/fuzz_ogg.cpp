// Fuzz target: Ogg Vorbis files, opened by name from a folder of the fuzzer's own and decoded
// as the stream does (in 35,280-byte reads, looping once), within a bound of reads.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sources.h"
#include "files/archive.h"
#include "platform/hostpath.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  using namespace quenor;
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("quenor-fuzz-ogg-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    SetArchiveBaseDir(d.c_str());
    return d;
  }();
  std::FILE* f = std::fopen((dir / "f.ogg").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  RefreshHostDirCache();
  TOggDecoder* d = CreateOggDecoder("f.ogg", "", 0x40000002);
  if (!d) return 0;
  std::vector<u8> pcm;
  for (int i = 0; i < 64 && IsOggFinished(d) != 1; ++i) {
    ReadOggPcm(d, kPcmChunkBytes, &pcm);
    if (pcm.size() > 4u * kPcmChunkBytes) __builtin_trap();
  }
  FreeOggDecoder(d);
  return 0;
}
