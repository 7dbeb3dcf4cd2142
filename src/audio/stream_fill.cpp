// Filling a stream's ring: opening its sources, reading and decoding chunks with the pass and
// loop rules, writing them at the write position, and stamping the played-out and stop times.
#include <cstdio>
#include <cstring>

#include "audio/audio_reports.h"
#include "audio/stream_internal.h"
#include "platform/clock.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

std::vector<u8> Silence(const TStream* s, size_t bytes) {
  return std::vector<u8>(bytes, s->output_format.bits == 8 ? 0x80 : 0);
}

// Reads `bytes` from the data of the file that plays now; the bytes read (0 on failure).
size_t ReadWavData(const TStream* s, u32 bytes, std::vector<u8>* out) {
  const std::string& path = s->in_second ? s->second_path : s->file_path;
  out->resize(bytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t got = 0;
  if (fseeko(f, static_cast<off_t>(s->data_offset + s->data_read), SEEK_SET) == 0)
    got = std::fread(out->data(), 1, bytes, f);
  std::fclose(f);
  return got;
}

// A source file that cannot be opened when a pass switches to it: the stream plays out what it
// has and ends, and the main thread is told.
void SwitchFailed(TStream* s, const char* name) {
  QueueAudioReport(SJ("ファイル[%s]が発見できませんでした。"), name);
  if (s->stop_time == 0) s->stop_time = kStampPending;
}

void EndWavPass(TStream* s) {
  s->loop = CountDownLoop(s->loop);
  s->data_read = 0;
  if (s->queued_file[0] && (!s->second_file[0] || s->in_second)) {
    s->loop = s->queued_loop;
    std::memcpy(s->file, s->queued_file, sizeof s->file);
    std::memcpy(s->second_file, s->queued_second_file, sizeof s->second_file);
    s->queued_file[0] = s->queued_second_file[0] = 0;
    s->in_second = 0;
    if (s->played_out_time == 0) s->played_out_time = kStampPending;
    if (OpenWavSource(s, s->file, &s->file_path) != 0) SwitchFailed(s, s->file);
    return;
  }
  if (s->second_file[0] && !s->in_second && s->loop != 0) {
    s->in_second = 1;
    if (OpenWavSource(s, s->second_file, &s->second_path) != 0) SwitchFailed(s, s->second_file);
    return;
  }
  if (!s->played_out && s->played_out_time == 0) s->played_out_time = kStampPending;
  // The last pass ends the stream whether or not an earlier pass was heard to its end (a
  // queued pair with loop 0 would otherwise start again once its switch had been heard).
  if (s->loop == 0 && s->stop_time == 0) s->stop_time = kStampPending;
}

std::vector<u8> ReadWavChunks(TStream* s, int n) {
  const u32 want_in = static_cast<u32>(n) * s->chunk_in;
  const u32 left = s->data_size - s->data_read;
  std::vector<u8> data;
  size_t got = ReadWavData(s, want_in < left ? want_in : left, &data);
  if (got == 0) {
    data = Silence(s, want_in);
  } else {
    data.resize(got);
    if (s->source_format.tag == kWaveTagMsAdpcm) {
      std::vector<u8> pcm(4 * got);
      const u32 out = DecodeMsAdpcm(s->source_format, data.data(), static_cast<u32>(got), pcm.data());
      if (out == 0) {
        data = Silence(s, want_in);
      } else {
        pcm.resize(out);
        data.swap(pcm);
      }
    }
  }
  s->data_read += static_cast<u32>(got);
  if (s->data_read >= s->data_size) EndWavPass(s);
  return data;
}

// now + the queued bytes' playing time, never 0 and never the pending mark.
u32 StampTime(const TStream* s) {
  const u32 queued = s->write_position >= s->play_position
                         ? s->write_position - s->play_position
                         : s->write_position - s->play_position + kStreamRingBytes;
  const u32 bps = s->output_format.bytes_per_second ? s->output_format.bytes_per_second : 1;
  u32 t = TimeGetTime() + static_cast<u32>(static_cast<u64>(queued) * 1000 / bps);
  if (t == 0) t = 1;
  if (t == kStampPending) t = kStampPending - 1;
  return t;
}

}  // namespace

int OpenWavSource(TStream* s, const char* name, std::string* path_slot) {
  TWavInfo info;
  const int r = OpenWavFile(name, &info);
  if (r != 0) return r;
  s->source_format = info.source;
  s->output_format = info.output;
  s->data_offset = info.data_offset;
  s->data_size = info.data_size;
  s->data_read = 0;
  s->played_out = 0;
  s->chunk_in = info.chunk_in;
  s->chunk_out = info.chunk_out;
  *path_slot = std::move(info.path);
  return 0;
}

int OpenOggSource(TStream* s) {
  if (SjisFindString(s->file, ".ogg") == std::string_view::npos) return -1;
  TOggDecoder* d = CreateOggDecoder(s->file, s->second_file, s->loop);
  if (!d) return 1;
  s->ogg = d;
  GetOggPcmFormat(d, &s->output_format);
  s->source_format = TWaveFormat{};
  s->source_format.tag = kWaveTagPcm;
  s->source_format.channels = s->output_format.channels;
  s->source_format.rate = s->output_format.rate;
  s->source_format.bytes_per_second = s->output_format.bytes_per_second;
  s->source_format.block_align = s->output_format.block_align;
  s->source_format.bits = 16;
  s->chunk_in = s->chunk_out = kPcmChunkBytes;
  return 0;
}

void FillStreamChunks(TStream* s, int n) {
  std::vector<u8> data;
  if (s->stop_time != 0) {
    data = Silence(s, static_cast<size_t>(n) * s->chunk_out);
  } else if (s->ogg) {
    ReadOggPcm(s->ogg, static_cast<u32>(n) * s->chunk_out, &data);
    if (IsOggPassEnded(s->ogg) == 1 && s->played_out_time == 0) s->played_out_time = kStampPending;
    if (IsOggFinished(s->ogg) == 1 && s->stop_time == 0) s->stop_time = kStampPending;
  } else if (s->source_format.tag == kWaveTagPcm || s->source_format.tag == kWaveTagMsAdpcm) {
    data = ReadWavChunks(s, n);
  } else {
    data = Silence(s, static_cast<size_t>(n) * s->chunk_out);
  }
  WriteStreamRing(s, &data);
  if (s->played_out_time == kStampPending) s->played_out_time = StampTime(s);
  if (s->stop_time == kStampPending) s->stop_time = StampTime(s);
}

void WriteStreamRing(TStream* s, std::vector<u8>* data) {
  if (s->fast_voice && s->output_format.bits == 16 && s->output_format.channels == 1) {
    std::vector<i16> samples(data->size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<i16>(static_cast<u16>((*data)[2 * i] | ((*data)[2 * i + 1] << 8)));
    std::vector<i16> kept;
    CompressFastVoice(samples.data(), samples.size(), &kept);
    data->resize(kept.size() * 2);
    for (size_t i = 0; i < kept.size(); ++i) {
      (*data)[2 * i] = static_cast<u8>(kept[i]);
      (*data)[2 * i + 1] = static_cast<u8>(static_cast<u16>(kept[i]) >> 8);
    }
  }
  if (data->empty()) return;
  // Whole blocks only: the cursor moves in blocks, so the write position must too.
  const u32 block = s->output_format.block_align ? s->output_format.block_align : 1;
  const u32 bytes = static_cast<u32>(data->size() - data->size() % block);
  if (bytes == 0) return;
  TSoundLock span;
  if (!LockSoundBuffer(s->buffer, s->write_position, bytes, &span)) {
    s->active = 0;
    return;
  }
  std::memcpy(span.part1, data->data(), span.bytes1);
  s->write_position += span.bytes1;
  if (s->write_position >= kStreamRingBytes) s->write_position = 0;
  if (span.bytes2) {
    std::memcpy(span.part2, data->data() + span.bytes1, span.bytes2);
    s->write_position = span.bytes2;
  }
  s->written_total += bytes;
  UnlockSoundBuffer(s->buffer, span);
}

}  // namespace quenor
