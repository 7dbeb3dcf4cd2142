// Fuzz target: WAV files, their chunk walk and format checks, and MS ADPCM decoding of the data.
#include <cstdio>
#include <vector>

#include "audio/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  using namespace quenor;
  std::FILE* f = fmemopen(const_cast<unsigned char*>(data), size, "rb");
  if (!f) return 0;
  TWavInfo info;
  const bool ok = ReadWavEntry(f, size, &info);
  std::fclose(f);
  if (!ok || info.source.tag != kWaveTagMsAdpcm) return 0;
  if (info.data_offset + info.data_size > size) __builtin_trap();  // the span lies in the file
  // Decoded in the stream's chunks into buffers of 4 x the input, as the stream does.
  for (u32 at = 0; at < info.data_size; at += info.chunk_in) {
    const u32 n = std::min(info.chunk_in, info.data_size - at);
    std::vector<u8> out(4 * n);
    if (DecodeMsAdpcm(info.source, data + info.data_offset + at, n, out.data()) > out.size()) __builtin_trap();
  }
  return 0;
}
