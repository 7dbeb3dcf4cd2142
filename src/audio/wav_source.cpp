// WAV files: the "fmt " chunk read field by field and checked, the chunk walk to "data", and
// the open by name that gives the stream its formats, data span and chunk sizes.
#include <cstring>

#include "audio/sources.h"
#include "files/archive.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Turns a named WAV file, loose or inside an archive, into a TWavInfo from which the sound data
// can be read in whole blocks. OpenWavFile opens the entry and hands it to ReadWavEntry, which
// walks the chunks in file order; ReadWaveFormat parses "fmt " and CheckWaveFormat vets it once
// "data" is reached. The offsets, sizes and output format are then derived from those checked
// fields. Results are built in locals and moved out at the end, so a failed call leaves the
// caller's object unchanged.
u16 U16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 U32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

bool ReadExact(std::FILE* f, void* dst, size_t n) { return std::fread(dst, 1, n, f) == n; }

}  // namespace

bool ReadWaveFormat(const u8* body, u32 size, TWaveFormat* out) {
  if (size < 16) return false;
  TWaveFormat f;
  f.tag = U16(body);
  f.channels = U16(body + 2);
  f.rate = U32(body + 4);
  f.bytes_per_second = U32(body + 8);
  f.block_align = U16(body + 12);
  f.bits = U16(body + 14);
  f.chunk_bytes = size;
  if (size >= 18) f.extra_size = U16(body + 16);
  if (f.tag == kWaveTagMsAdpcm) {
    if (size < 22) return false;
    f.samples_per_block = U16(body + 18);
    const u32 count = U16(body + 20) & 0xFF;  // the low byte counts the pairs
    // Each pair takes 4 bytes after the 22 fixed ones, so 7 pairs need a chunk of at least 50
    // bytes and yield 14 coefficients.
    if (22 + 4ull * count > size) return false;
    for (u32 i = 0; i < 2 * count; ++i) f.coefficients.push_back(static_cast<i16>(U16(body + 22 + 2 * i)));
  }
  *out = std::move(f);
  return true;
}

const char* CheckWaveFormat(const TWaveFormat& f) {
  if (f.channels < 1 || f.channels > 2) return "channel count outside 1..2";
  if (f.block_align == 0) return "block align 0";
  if (f.rate < kSoundFrequencyMin || f.rate > kSoundFrequencyMax) return "sample rate outside 100..200000";
  if (f.tag == kWaveTagPcm) {
    if (f.bits != 8 && f.bits != 16) return "PCM of neither 8 nor 16 bits";
    if (f.block_align != f.channels * f.bits / 8) return "PCM block align unlike channels x bits / 8";
    return nullptr;
  }
  // ReadWavEntry rounds the chunk down to whole blocks, and a block larger than the chunk would
  // round it to 0 bytes.
  if (f.block_align > kAdpcmChunkBytes) return "block larger than one chunk";
  if (f.tag == kWaveTagMsAdpcm) {
    if (f.coefficients.empty()) return "MS ADPCM without coefficients";
    const u32 header = 7u * f.channels;
    if (f.block_align < header) return "MS ADPCM block shorter than its header";
    // The header holds the first two frames and each later byte two samples. The length test above
    // keeps this unsigned subtraction from wrapping. A mono block of 256 bytes has 249 * 2 = 498
    // nibble frames, so at most 500 samples per block pass.
    const u32 nibble_frames = (f.block_align - header) * 2u / f.channels;
    if (f.samples_per_block < 2 || f.samples_per_block > 2 + nibble_frames)
      return "MS ADPCM samples per block that the block cannot hold";
  }
  return nullptr;
}

bool ReadWavEntry(std::FILE* f, u64 entry_size, TWavInfo* out) {
  const i64 start = ftello(f);
  if (start < 0) return false;
  u8 riff[12];
  if (entry_size < 12 || !ReadExact(f, riff, sizeof riff)) return false;
  u64 pos = 12;  // inside the entry
  bool have_format = false;
  TWaveFormat format;
  for (;;) {
    u8 head[8];
    if (pos + 8 > entry_size || !ReadExact(f, head, sizeof head)) return false;
    pos += 8;
    const u32 size = U32(head + 4);
    // Cannot wrap, because the test above made sure that the 8 header bytes fit in the entry.
    const u64 left = entry_size - pos;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      if (size > kMaxFmtChunkBytes || size > left) return false;
      std::vector<u8> body(size);
      if (size && !ReadExact(f, body.data(), size)) return false;
      pos += size;
      have_format = ReadWaveFormat(body.data(), size, &format);
      if (!have_format) return false;
      continue;
    }
    if (std::memcmp(head, "data", 4) == 0) {
      // The format must come before the data, since the block size is needed to cut the span. A
      // non-null text from CheckWaveFormat means refusal; the text itself is dropped here.
      if (!have_format || CheckWaveFormat(format)) return false;
      TWavInfo info;
      info.source = format;
      // Counted from the start of the opened file, not of the entry, so it also holds when the
      // entry lies inside an archive.
      info.data_offset = static_cast<u64>(start) + pos;
      // A data chunk that claims more than the entry holds is clipped, not refused, and a partial
      // last block is cut off: 1002 bytes with a block align of 4 give 1000.
      const u32 held = static_cast<u32>(size < left ? size : left);
      info.data_size = held - held % format.block_align;
      TPcmFormat& o = info.output;
      o.channels = format.channels;
      o.rate = format.rate;
      if (format.tag == kWaveTagPcm) {
        info.chunk_in = info.chunk_out = kPcmChunkBytes - kPcmChunkBytes % format.block_align;
        o.bits = format.bits;
      } else {
        info.chunk_in = kAdpcmChunkBytes - kAdpcmChunkBytes % format.block_align;
        // A 4-bit sample grows to 16 bits, so four times the input has room for the decoded
        // output.
        info.chunk_out = 4 * info.chunk_in;
        o.bits = 16;
      }
      o.block_align = static_cast<u16>(o.channels * o.bits / 8);
      o.bytes_per_second = o.rate * o.block_align;
      *out = std::move(info);
      return true;
    }
    if (size > left || fseeko(f, static_cast<off_t>(size), SEEK_CUR) != 0) return false;
    pos += size;
  }
}

// Returns 0 on success, -1 when the name has no ".wav" in either case, and 1 when opening or
// parsing fails. A null name ends as -1, so it never reaches OpenByName.
int OpenWavFile(const char* name, TWavInfo* out) {
  if (SjisFindString(SjisToLower(name ? name : ""), ".wav") == std::string_view::npos) return -1;
  std::FILE* f = OpenByName(name, "rb");
  if (!f) return 1;
  TWavInfo info;
  const bool ok = ReadWavEntry(f, GetFileSizeByName(name), &info);
  std::fclose(f);
  if (!ok) return 1;
  info.path = GetContainerHostPath(name);
  if (info.path.empty()) return 1;
  *out = std::move(info);
  return 0;
}

}  // namespace quenor
