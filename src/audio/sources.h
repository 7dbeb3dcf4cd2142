// Sound sources: WAV files (PCM and MS ADPCM) opened by name and checked, the MS ADPCM block
// decoder, and the Ogg Vorbis decoder with its pass, loop and queued-pair state.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/types.h"

namespace quenor {

constexpr u16 kWaveTagPcm = 1;
constexpr u16 kWaveTagMsAdpcm = 2;
constexpr u32 kPcmChunkBytes = 35280;    // one chunk of PCM or Ogg Vorbis output
constexpr u32 kAdpcmChunkBytes = 8820;   // source bytes of one MS ADPCM chunk (4x as output)
constexpr u32 kMaxFmtChunkBytes = 4096;  // a longer "fmt " chunk is refused
constexpr size_t kMaxSourceName = 259;   // file names and paths kept by a source

// The "fmt " chunk as stored: the WAVEFORMATEX fields and, for MS ADPCM, the extension.
struct TWaveFormat {
  u16 tag = 0;
  u16 channels = 0;
  u32 rate = 0;
  u32 bytes_per_second = 0;
  u16 block_align = 0;
  u16 bits = 0;
  u16 extra_size = 0;        // present in chunks of 18 bytes or more
  u16 samples_per_block = 0;  // MS ADPCM: offset 18
  std::vector<i16> coefficients;  // MS ADPCM: coefficient 1, 2 of each pair, from offset 22
  u32 chunk_bytes = 0;        // size of the chunk it was read from
};

// Reads a "fmt " chunk body; false when it is shorter than 16 bytes, or for tag 2 when it
// cannot hold the extension and every coefficient pair it counts.
bool ReadWaveFormat(const u8* body, u32 size, TWaveFormat* out);
// Empty when the source can be played, else why not (channels outside 1..2, block align 0,
// a rate outside 100..200,000 Hz, a PCM block that is not channels x bits / 8 for 8 or 16
// bits, MS ADPCM blocks that cannot hold their header or samples, a block too large for
// one chunk). Tags other than 1 and 2 pass with their block align checked: they play silence.
const char* CheckWaveFormat(const TWaveFormat& f);

// What opening a WAV file gives the stream.
struct TWavInfo {
  TWaveFormat source;
  TPcmFormat output;       // 16-bit PCM (8-bit stays 8-bit for tag 1)
  std::string path;        // host path of the physical file holding the data
  u64 data_offset = 0;     // of the sample data inside that file
  u32 data_size = 0;       // whole blocks, within the file's entry
  u32 chunk_in = 0;
  u32 chunk_out = 0;
};

// Walks the chunks of a RIFF file whose entry starts at the stream's position and is
// `entry_size` bytes long: the 12-byte header (not checked), then 8-byte chunk headers; "fmt "
// is kept, "data" ends the walk (a failure when no "fmt " came before or the format fails
// CheckWaveFormat), any other chunk is skipped by its size (no pad byte). A chunk that reaches
// past the entry, a short read or a failed seek is a failure. The data size is cut to what
// the entry holds. `path` is left empty.
bool ReadWavEntry(std::FILE* f, u64 entry_size, TWavInfo* out);

// -1 when the lower-cased name does not contain ".wav"; 1 when it cannot be opened (one
// lookup, no box) or read; 0 with the info filled.
int OpenWavFile(const char* name, TWavInfo* out);

// Decodes `bytes` of MS ADPCM blocks (back to back, block headers of 7 bytes per channel)
// into 16-bit PCM at `out` (room for 4 x bytes). Returns the output bytes (complete frames
// only), 0 when a block names a predictor the format does not have.
u32 DecodeMsAdpcm(const TWaveFormat& format, const u8* data, u32 bytes, u8* out);

// ---- Ogg Vorbis --------------------------------------------------------------------------

struct TOggDecoder;

// A decoder for the pair (file, second file) with the loop word: the headers of the first
// file are read; null when the file cannot be found or its headers cannot be read, or when it
// has a channel count or rate the mixer cannot play.
TOggDecoder* CreateOggDecoder(const char* file, const char* second_file, i32 loop);
void FreeOggDecoder(TOggDecoder* d);
// The pair that takes over at the end of the current pass: loop = 1, pass ended = 0.
void QueueOggNext(TOggDecoder* d, const char* file, const char* second_file, i32 loop);
// PCM 16-bit with the stream's channels and rate; 0, or -1 without a decoder.
int GetOggPcmFormat(const TOggDecoder* d, TPcmFormat* out);
// Decodes about `bytes` bytes (at most 4 x bytes are returned; the rest waits for the next
// read) into out. Errors and a finished source give `bytes` zero bytes.
void ReadOggPcm(TOggDecoder* d, u32 bytes, std::vector<u8>* out);
// 1 once a pass has ended (the switch to the second file of a pair does not count); -1
// without a decoder.
int IsOggPassEnded(const TOggDecoder* d);
// 1 once the last pass has ended: nothing more is decoded. -1 without a decoder.
int IsOggFinished(const TOggDecoder* d);
int GetOggLoopCount(const TOggDecoder* d);
// The physical file and entry of the file that plays now (tests).
std::string GetOggCurrentFile(const TOggDecoder* d);

// The sample conversion: x 32767 truncated toward zero; 32767 and above give 32767, below
// -32767 gives -32768.
i16 OggFloatToSample(float x);

// The decoded loop word after a pass: a counted loop (bit 0x40000000) loses one pass and
// becomes 0 after its last; other words stay.
i32 CountDownLoop(i32 loop);

}  // namespace quenor
