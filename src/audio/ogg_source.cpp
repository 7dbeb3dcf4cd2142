// The Ogg Vorbis source: headers and packets through libogg and libvorbis from 4,096-byte pieces
// of the physical file (opened for each piece), 16-bit output, passes, loops and queued pairs.
#include <vorbis/codec.h>

#include <cmath>
#include <cstring>

#include "audio/sources.h"
#include "files/archive.h"
#include "platform/sjis.h"

namespace quenor {

constexpr u32 kOggPiece = 4096;
constexpr u32 kOggOutStep = 32768;

struct TOggDecoder {
  vorbis_dsp_state vd{};
  vorbis_block vb{};
  vorbis_info vi{};
  vorbis_comment vc{};
  ogg_sync_state oy{};
  ogg_page og{};
  ogg_stream_state os{};
  ogg_packet op{};
  std::string file, second_file;
  std::string file_path, second_path;
  std::string queued_file, queued_second_file;
  int in_second = 0;
  std::vector<u8> leftover;
  u64 base_offset = 0;
  u32 bytes_read = 0;
  u32 entry_size = 0;
  int ready = 0;
  int pass_ended = 0;
  bool finished = false;
  i32 loop = 0;
  i32 queued_loop = 0;
  // What of the library state is set up, so that it is cleared exactly once.
  bool sync_up = false, stream_up = false, info_up = false;
};

namespace {

std::string Lower(const char* s) { return SjisToLower(s ? s : ""); }

// Where a name's data lies: the physical file, the entry's offset in it and its size.
bool LocateEntry(const std::string& name, std::string* path, u64* offset, u32* size) {
  std::FILE* f = OpenByName(name.c_str(), "rb");
  if (!f) return false;
  const i64 at = ftello(f);
  std::fclose(f);
  *path = GetContainerHostPath(name.c_str());
  *size = GetFileSizeByName(name.c_str());
  *offset = at < 0 ? 0 : static_cast<u64>(at);
  return !path->empty() && at >= 0;
}

void ClearLibraryState(TOggDecoder* d) {
  if (d->ready) {
    vorbis_block_clear(&d->vb);
    vorbis_dsp_clear(&d->vd);
    d->ready = 0;
  }
  if (d->stream_up) ogg_stream_clear(&d->os);
  if (d->info_up) {
    vorbis_comment_clear(&d->vc);
    vorbis_info_clear(&d->vi);
  }
  if (d->sync_up) ogg_sync_clear(&d->oy);
  d->stream_up = d->info_up = d->sync_up = false;
}

// Reads the next piece into the sync layer: its byte count (0 once the entry is exhausted), or
// -1 when the file cannot be opened or gives fewer bytes than asked.
long ReadPiece(TOggDecoder* d) {
  const u32 n = std::min<u32>(kOggPiece, d->entry_size - d->bytes_read);
  char* buffer = ogg_sync_buffer(&d->oy, kOggPiece);
  if (!buffer) return -1;
  if (n == 0) return 0;
  const std::string& path = d->in_second ? d->second_path : d->file_path;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  size_t got = 0;
  if (fseeko(f, static_cast<off_t>(d->base_offset + d->bytes_read), SEEK_SET) == 0) got = std::fread(buffer, 1, n, f);
  std::fclose(f);
  d->bytes_read += static_cast<u32>(got);
  ogg_sync_wrote(&d->oy, static_cast<long>(got));
  return got == n ? static_cast<long>(got) : -1;
}

// Reads the three headers from the start of the current file: 0, or 1 on failure.
int StartOggDecoder(TOggDecoder* d) {
  ClearLibraryState(d);
  d->bytes_read = 0;
  ogg_sync_init(&d->oy);
  d->sync_up = true;
  if (ReadPiece(d) <= 0) return 1;
  if (ogg_sync_pageout(&d->oy, &d->og) != 1) return 1;
  ogg_stream_init(&d->os, ogg_page_serialno(&d->og));
  d->stream_up = true;
  vorbis_info_init(&d->vi);
  vorbis_comment_init(&d->vc);
  d->info_up = true;
  if (ogg_stream_pagein(&d->os, &d->og) < 0) return 1;
  if (ogg_stream_packetout(&d->os, &d->op) != 1) return 1;
  if (vorbis_synthesis_headerin(&d->vi, &d->vc, &d->op) < 0) return 1;
  int headers = 1;
  while (headers < 3) {
    const int r = ogg_sync_pageout(&d->oy, &d->og);
    if (r == 0) {
      if (ReadPiece(d) <= 0) return 1;
      continue;
    }
    if (r < 0) continue;  // bytes skipped before a page: look for the next one
    if (ogg_stream_pagein(&d->os, &d->og) < 0) return 1;
    while (headers < 3) {
      const int p = ogg_stream_packetout(&d->os, &d->op);
      if (p == 0) break;
      if (p < 0 || vorbis_synthesis_headerin(&d->vi, &d->vc, &d->op) < 0) return 1;
      ++headers;
    }
  }
  if (d->vi.channels < 1 || d->vi.channels > 2 || d->vi.rate < static_cast<long>(kSoundFrequencyMin) ||
      d->vi.rate > static_cast<long>(kSoundFrequencyMax))
    return 1;
  if (vorbis_synthesis_init(&d->vd, &d->vi) != 0) return 1;
  vorbis_block_init(&d->vd, &d->vb);
  d->ready = 1;
  return 0;
}

bool Switch(TOggDecoder* d, const std::string& name) {
  return LocateEntry(name, d->in_second ? &d->second_path : &d->file_path, &d->base_offset, &d->entry_size);
}

// The end of a pass: true when decoding goes on (with the headers of the file that plays next).
bool EndPass(TOggDecoder* d) {
  d->loop = CountDownLoop(d->loop);
  bool go_on = true;
  if (!d->queued_file.empty() && (d->second_file.empty() || d->in_second)) {
    d->loop = d->queued_loop;
    d->file = d->queued_file;
    d->second_file = d->queued_second_file;
    d->queued_file.clear();
    d->queued_second_file.clear();
    d->in_second = 0;
    d->pass_ended = 1;
    go_on = Switch(d, d->file);
  } else if (!d->second_file.empty() && !d->in_second && d->loop != 0) {
    d->in_second = 1;
    go_on = Switch(d, d->second_file);
  } else if (d->loop == 0) {
    d->pass_ended = 1;
    go_on = false;
  } else {
    d->pass_ended = 1;
  }
  if (go_on && StartOggDecoder(d) != 0) go_on = false;
  if (!go_on) {
    d->pass_ended = 1;
    d->finished = true;
  }
  return go_on;
}

void Grow(std::vector<u8>* out, size_t need) {
  if (out->capacity() >= need) return;
  size_t cap = out->capacity() ? out->capacity() : kOggOutStep;
  while (cap < need) cap += kOggOutStep;
  out->reserve(cap);
}

// Takes every PCM frame the synthesis has ready, at most 4,096 / channels frames at a time.
void TakePcm(TOggDecoder* d, std::vector<u8>* out) {
  float** pcm = nullptr;
  const int channels = d->vi.channels;
  const int most = static_cast<int>(kOggPiece) / channels;
  int frames;
  while ((frames = vorbis_synthesis_pcmout(&d->vd, &pcm)) > 0) {
    const int take = std::min(frames, most);
    Grow(out, out->size() + static_cast<size_t>(take) * channels * 2);
    for (int i = 0; i < take; ++i) {
      for (int c = 0; c < channels; ++c) {
        const u16 s = static_cast<u16>(OggFloatToSample(pcm[c][i]));
        out->push_back(static_cast<u8>(s));
        out->push_back(static_cast<u8>(s >> 8));
      }
    }
    vorbis_synthesis_read(&d->vd, take);
  }
}

// Hands back at most 4 x `bytes` bytes of `data`; the rest becomes the leftover.
void HandBack(TOggDecoder* d, std::vector<u8>&& data, u32 bytes, std::vector<u8>* out) {
  const size_t most = 4ull * bytes;
  if (data.size() > most) {
    d->leftover.assign(data.begin() + static_cast<long>(most), data.end());
    data.resize(most);
  } else {
    d->leftover.clear();
  }
  *out = std::move(data);
}

}  // namespace

i16 OggFloatToSample(float x) {
  const float v = x * 32767.0f;
  if (v >= 32767.0f) return 32767;
  if (v < -32767.0f) return -32768;
  return static_cast<i16>(static_cast<int>(v));
}

i32 CountDownLoop(i32 loop) {
  constexpr u32 kCounted = 0x40000000u;
  const u32 w = static_cast<u32>(loop);
  if (!(w & kCounted)) return loop;
  const i32 c = static_cast<i32>(w & ~kCounted) - 1;
  return c == 0 ? 0 : static_cast<i32>(static_cast<u32>(c) | kCounted);
}

TOggDecoder* CreateOggDecoder(const char* file, const char* second_file, i32 loop) {
  auto d = std::make_unique<TOggDecoder>();
  d->file = Lower(file);
  d->second_file = Lower(second_file);
  d->loop = loop;
  if (!LocateEntry(d->file, &d->file_path, &d->base_offset, &d->entry_size)) return nullptr;
  if (StartOggDecoder(d.get()) != 0) {
    ClearLibraryState(d.get());
    return nullptr;
  }
  return d.release();
}

void FreeOggDecoder(TOggDecoder* d) {
  if (!d) return;
  ClearLibraryState(d);
  delete d;
}

void QueueOggNext(TOggDecoder* d, const char* file, const char* second_file, i32 loop) {
  if (!d) return;
  d->queued_file = Lower(file);
  d->queued_second_file = Lower(second_file);
  d->queued_loop = loop;
  d->loop = 1;
  d->pass_ended = 0;
}

int GetOggPcmFormat(const TOggDecoder* d, TPcmFormat* out) {
  if (!d) return -1;
  out->channels = static_cast<u16>(d->vi.channels);
  out->rate = static_cast<u32>(d->vi.rate);
  out->bits = 16;
  out->block_align = static_cast<u16>(2 * out->channels);
  out->bytes_per_second = out->block_align * out->rate;
  return 0;
}

void ReadOggPcm(TOggDecoder* d, u32 bytes, std::vector<u8>* out) {
  if (!d->leftover.empty()) {
    HandBack(d, std::move(d->leftover), bytes, out);
    return;
  }
  if (d->finished || !d->ready) {
    out->assign(bytes, 0);
    return;
  }
  std::vector<u8> pcm;
  Grow(&pcm, kOggOutStep);
  // A pass that gives no sound at all ends the source, or its loop would never let go.
  size_t at_pass_end = static_cast<size_t>(-1);
  auto end_pass = [&] {
    if (pcm.size() == at_pass_end) {
      d->pass_ended = 1;
      d->finished = true;
      return false;
    }
    at_pass_end = pcm.size();
    return EndPass(d);
  };
  while (pcm.size() < bytes) {
    const int r = ogg_sync_pageout(&d->oy, &d->og);
    if (r == 0) {
      const long n = ReadPiece(d);
      if (n < 0) {
        out->assign(bytes, 0);
        return;
      }
      if (n == 0 && !end_pass()) break;
      continue;
    }
    if (r < 0 || ogg_stream_pagein(&d->os, &d->og) < 0) {
      out->assign(bytes, 0);
      return;
    }
    for (;;) {
      const int p = ogg_stream_packetout(&d->os, &d->op);
      if (p == 0) break;
      if (p < 0 || vorbis_synthesis(&d->vb, &d->op) != 0 || vorbis_synthesis_blockin(&d->vd, &d->vb) != 0) {
        out->assign(bytes, 0);
        return;
      }
      TakePcm(d, &pcm);
    }
    if (ogg_page_eos(&d->og) && !end_pass()) break;
  }
  HandBack(d, std::move(pcm), bytes, out);
}

int IsOggPassEnded(const TOggDecoder* d) { return d ? d->pass_ended : -1; }
int IsOggFinished(const TOggDecoder* d) { return d ? (d->finished ? 1 : 0) : -1; }
int GetOggLoopCount(const TOggDecoder* d) { return d ? d->loop : -1; }
std::string GetOggCurrentFile(const TOggDecoder* d) {
  if (!d) return std::string();
  return d->in_second ? d->second_file : d->file;
}

}  // namespace quenor
