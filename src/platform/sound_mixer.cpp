// The software mixer: PCM rings with their cursors, volume, pan and rate, mixed into 16-bit stereo.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/sound.h"

namespace quenor {

// Holds PCM rings and turns them into 16-bit stereo, either when a caller asks for frames or when
// the clock has moved on. Setters store volume, pan and rate and derive the gains and the
// fixed-point step that the mixing loops read. The Locked helpers expect the mutex to be held
// already. Calls that look a buffer up by id first bring the cursors up to the clock, so a change
// applies from now on and not to time already elapsed.
struct SoundMixer::Buffer {
  SoundBufferId id = 0;
  TPcmFormat format;
  std::vector<u8> ring;
  u32 frames = 0;
  bool playing = false;
  bool looping = false;
  bool locked = false;
  // Stays below `frames`: SetPosition and MoveCursor keep it so, and the mixing loops read the
  // ring there without a check.
  u32 cursor = 0;  // frame index of the next frame heard
  u32 frac = 0;    // fraction of the way to the next frame, in 2^-32 units
  u64 played_frames = 0;
  i32 volume = 0;
  i32 pan = 0;
  u32 frequency = 0;
  float gain_l = 1.0f;
  float gain_r = 1.0f;
  u64 step = 1ull << 32;  // source frames per output frame, 32.32 fixed point
  std::vector<u8> staging;
  u32 lock_offset = 0;
  u32 lock_bytes = 0;
};

namespace {

constexpr u32 kMaxBufferBytes = 64u << 20;
constexpr u32 kMaxClockStepMs = 600000;  // longer clock jumps are taken as ten minutes

// Each 2000 cB down divides the gain by ten: -2000 gives 0.1, -4000 gives 0.01. At the floor the
// result is exactly zero, not the 0.00001 of the formula.
float CentibelGain(i32 cb) {
  if (cb <= kSoundVolumeSilent) return 0.0f;
  if (cb >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, cb / 2000.0));
}

void UpdateGains(SoundMixer::Buffer& b);

void UpdateStep(SoundMixer::Buffer& b) {
  const u32 rate = b.frequency ? b.frequency : b.format.rate;
  // 22,050 Hz gives 2^31, half a source frame per output frame. 44,100 Hz gives exactly 2^32, the
  // value MixLocked tests for to do without interpolation.
  b.step = (static_cast<u64>(rate) << 32) / kMixRate;
}

inline float SampleAt(const u8* ring, const TPcmFormat& f, u32 frame, u32 channel) {
  const u8* p = ring + static_cast<size_t>(frame) * f.block_align + channel * (f.bits / 8);
  // Unsigned 8-bit samples are centred and scaled to the 16-bit range: 0 gives -32768, 128 gives
  // 0, 255 gives 32512.
  if (f.bits == 8) return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
  return static_cast<float>(static_cast<i16>(static_cast<u16>(p[0] | (p[1] << 8))));
}

// Moves a buffer on by `moves` frames, wrapping or stopping at the end.
void MoveCursor(SoundMixer::Buffer& b, u64 moves) {
  b.played_frames += moves;
  // In a ring of 100 frames, cursor 95 moved by 10 lands on 5 when looping. Without a loop the
  // buffer stops and rewinds, so a later Play starts from the top.
  const u64 c = b.cursor + moves;
  if (c < b.frames) {
    b.cursor = static_cast<u32>(c);
  } else if (b.looping) {
    b.cursor = static_cast<u32>(c % b.frames);
  } else {
    b.playing = false;
    b.cursor = 0;
    b.frac = 0;
  }
}

// Adds a buffer played at the mix rate: whole runs of frames up to the end of the ring.
template <int kChannels, int kBits>
void MixAtMixRate(SoundMixer::Buffer& b, float* acc, u32 frames) {
  const float gl = b.gain_l, gr = b.gain_r;
  u32 n = 0;
  while (n < frames && b.playing) {
    // A run ends at the ring's end at the latest, so the inner loop needs no wrap test. MoveCursor
    // then wraps the cursor, or clears `playing` and so ends the outer loop.
    const u32 run = std::min(frames - n, b.frames - b.cursor);
    const u8* p = b.ring.data() + static_cast<size_t>(b.cursor) * b.format.block_align;
    float* a = acc + 2 * n;
    for (u32 i = 0; i < run; ++i) {
      float l, r;
      if (kBits == 16) {
        i16 s[kChannels];  // little-endian samples, as the host keeps them
        std::memcpy(s, p + static_cast<size_t>(i) * kChannels * 2, sizeof s);
        l = s[0];
        r = kChannels == 2 ? s[kChannels - 1] : l;
      } else {
        const u8* s = p + i * kChannels;
        l = static_cast<float>((s[0] - 128) * 256);
        r = kChannels == 2 ? static_cast<float>((s[1] - 128) * 256) : l;
      }
      a[2 * i] += l * gl;
      a[2 * i + 1] += r * gr;
    }
    n += run;
    MoveCursor(b, run);
  }
}

// Adds one buffer into the float accumulator (left, right interleaved).
template <int kChannels, int kBits, bool kInterpolate>
void MixInto(SoundMixer::Buffer& b, float* acc, u32 frames) {
  if (!kInterpolate) return MixAtMixRate<kChannels, kBits>(b, acc, frames);
  const u8* ring = b.ring.data();
  const TPcmFormat& f = b.format;
  const float gl = b.gain_l, gr = b.gain_r;
  for (u32 n = 0; n < frames && b.playing; ++n) {
    float l = SampleAt(ring, f, b.cursor, 0);
    float r = kChannels == 2 ? SampleAt(ring, f, b.cursor, 1) : l;
    if (kInterpolate && b.frac) {
      u32 next = b.cursor + 1;
      // After the last frame a loop blends towards frame 0, while a buffer without loop holds its
      // last sample.
      if (next >= b.frames) next = b.looping ? 0 : b.cursor;
      const float t = static_cast<float>(b.frac) * (1.0f / 4294967296.0f);
      const float l1 = SampleAt(ring, f, next, 0);
      const float r1 = kChannels == 2 ? SampleAt(ring, f, next, 1) : l1;
      l += (l1 - l) * t;
      r += (r1 - r) * t;
    }
    acc[2 * n] += l * gl;
    acc[2 * n + 1] += r * gr;
    const u64 pos = static_cast<u64>(b.frac) + b.step;
    // The low 32 bits remain as the fraction and the high bits are whole frames to move: with a
    // step of 2^31 the cursor moves on every second output frame. The fraction is stored before
    // MoveCursor, which may reset it at the end.
    b.frac = static_cast<u32>(pos);
    if (pos >> 32) MoveCursor(b, pos >> 32);
  }
}

template <bool kInterpolate>
void MixBuffer(SoundMixer::Buffer& b, float* acc, u32 frames) {
  const bool stereo = b.format.channels == 2;
  if (b.format.bits == 16) {
    stereo ? MixInto<2, 16, kInterpolate>(b, acc, frames) : MixInto<1, 16, kInterpolate>(b, acc, frames);
  } else {
    stereo ? MixInto<2, 8, kInterpolate>(b, acc, frames) : MixInto<1, 8, kInterpolate>(b, acc, frames);
  }
}

void UpdateGains(SoundMixer::Buffer& b) {
  const float g = CentibelGain(b.volume);
  // Pan only attenuates the opposite side: a pan of 2000 leaves the right gain alone and
  // multiplies the left by 0.1.
  b.gain_l = g * (b.pan > 0 ? CentibelGain(-b.pan) : 1.0f);
  b.gain_r = g * (b.pan < 0 ? CentibelGain(b.pan) : 1.0f);
}

}  // namespace

bool IsMixablePcmFormat(const TPcmFormat& f) {
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bits != 8 && f.bits != 16) return false;
  // The mixing loops find samples by both block align and sample size, so the two must agree.
  if (f.block_align != f.channels * f.bits / 8) return false;
  return f.rate >= kSoundFrequencyMin && f.rate <= kSoundFrequencyMax;
}

SoundMixer::SoundMixer() = default;
SoundMixer::~SoundMixer() = default;

SoundMixer::Buffer* SoundMixer::Find(SoundBufferId id) {
  for (auto& b : buffers_)
    if (b->id == id) return b.get();
  return nullptr;
}

void SoundMixer::SyncClockLocked() {
  if (!clock_driven_) return;
  const u32 now = TimeGetTime();
  // Unsigned subtraction stays right when the millisecond counter wraps to 0.
  u32 elapsed = now - clock_last_ms_;
  clock_last_ms_ = now;
  if (elapsed > kMaxClockStepMs) elapsed = kMaxClockStepMs;
  // In thousandths of a frame; what does not fill a frame is carried over. 1 ms gives 44 frames
  // and leaves 100, so ten such calls add up to 441 frames, not 440.
  const u64 total = static_cast<u64>(elapsed) * kMixRate + clock_remainder_;
  clock_remainder_ = static_cast<u32>(total % 1000);
  u32 frames = static_cast<u32>(total / 1000);
  if (!clock_sink_) {
    if (frames) AdvanceLocked(frames);
    return;
  }
  constexpr u32 kSinkChunk = 4096;
  // Chunks bound the scratch and sink buffers: a capped jump of ten minutes is 26,460,000 frames.
  while (frames) {
    const u32 n = std::min(frames, kSinkChunk);
    sink_frames_.resize(static_cast<size_t>(n) * 2);
    MixLocked(sink_frames_.data(), n);
    clock_sink_(sink_frames_.data(), n);
    frames -= n;
  }
}

void SoundMixer::AdvanceLocked(u32 frames) {
  for (auto& bp : buffers_) {
    Buffer& b = *bp;
    if (!b.playing || !frames) continue;
    // Takes all frames in one step, carrying the fraction as MixInto does, so a buffer that plays
    // on reaches the same cursor as if it had been mixed.
    const u64 pos = static_cast<u64>(b.frac) + b.step * frames;
    b.frac = static_cast<u32>(pos);
    MoveCursor(b, pos >> 32);
  }
}

SoundBufferId SoundMixer::CreateBuffer(const TPcmFormat& format, u32 bytes) {
  if (!IsMixablePcmFormat(format) || bytes == 0 || bytes > kMaxBufferBytes || bytes % format.block_align)
    return 0;
  auto b = std::make_unique<Buffer>();
  b->format = format;
  // Silence is the midpoint 0x80 for unsigned 8-bit data. The ring is filled before the mutex is
  // taken, so mixing does not wait for it.
  b->ring.assign(bytes, format.bits == 8 ? 0x80 : 0);
  b->frames = bytes / format.block_align;
  UpdateStep(*b);
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  b->id = next_id_++;
  // 0 names no buffer, so the counter skips it when it wraps.
  if (next_id_ == 0) next_id_ = 1;
  buffers_.push_back(std::move(b));
  return buffers_.back()->id;
}

void SoundMixer::ReleaseBuffer(SoundBufferId id) {
  // Declared before the lock and so destroyed after it: the memory is freed once the mutex is
  // released.
  std::unique_ptr<Buffer> gone;
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  for (auto it = buffers_.begin(); it != buffers_.end(); ++it) {
    if ((*it)->id == id) {
      gone = std::move(*it);
      buffers_.erase(it);
      break;
    }
  }
}

void SoundMixer::ReleaseAllBuffers() {
  std::vector<std::unique_ptr<Buffer>> gone;
  std::lock_guard lock(mutex_);
  gone.swap(buffers_);
}

u32 SoundMixer::BufferCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<u32>(buffers_.size());
}

bool SoundMixer::Lock(SoundBufferId id, u32 offset, u32 bytes, TSoundLock* out) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || b->locked || !out || bytes == 0) return false;
  const u32 size = static_cast<u32>(b->ring.size());
  if (offset >= size || bytes > size) return false;
  b->staging.resize(bytes);
  b->locked = true;
  b->lock_offset = offset;
  b->lock_bytes = bytes;
  out->part1 = b->staging.data();
  // With a 1000-byte ring, offset 900 and 300 bytes, part1 is 100 bytes and part2 the 200 that
  // wrap to the start. Both lie back to back in the staging area.
  out->bytes1 = std::min(bytes, size - offset);
  out->bytes2 = bytes - out->bytes1;
  out->part2 = out->bytes2 ? b->staging.data() + out->bytes1 : nullptr;
  return true;
}

bool SoundMixer::Unlock(SoundBufferId id, const TSoundLock& l) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || !b->locked) return false;
  const u32 size = static_cast<u32>(b->ring.size());
  const u32 first = std::min(b->lock_bytes, size - b->lock_offset);
  // The caller may report fewer bytes than it locked but not more, and part1 must be the pointer
  // Lock gave out. A refused call leaves the buffer locked.
  if (l.part1 != b->staging.data() || l.bytes1 > first || l.bytes2 > b->lock_bytes - first) return false;
  std::memcpy(b->ring.data() + b->lock_offset, b->staging.data(), l.bytes1);
  if (l.bytes2) std::memcpy(b->ring.data(), b->staging.data() + first, l.bytes2);
  b->locked = false;
  return true;
}

bool SoundMixer::Play(SoundBufferId id, bool loop) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b) return false;
  // The cursor is not touched, so playing resumes where Stop left it.
  b->playing = true;
  b->looping = loop;
  return true;
}

bool SoundMixer::Stop(SoundBufferId id) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b) return false;
  b->playing = false;
  return true;
}

bool SoundMixer::IsPlaying(SoundBufferId id) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  return b && b->playing;
}

bool SoundMixer::SetPosition(SoundBufferId id, u32 offset) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || offset >= b->ring.size()) return false;
  b->cursor = offset / b->format.block_align;
  b->frac = 0;
  return true;
}

bool SoundMixer::GetPosition(SoundBufferId id, u32* play_cursor, u64* bytes_played) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b) return false;
  if (play_cursor) *play_cursor = b->cursor * b->format.block_align;
  if (bytes_played) *bytes_played = b->played_frames * b->format.block_align;
  return true;
}

bool SoundMixer::SetVolume(SoundBufferId id, i32 centibels) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || centibels < kSoundVolumeSilent || centibels > 0) return false;
  b->volume = centibels;
  UpdateGains(*b);
  return true;
}

bool SoundMixer::SetPan(SoundBufferId id, i32 pan) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || pan < -kSoundPanMax || pan > kSoundPanMax) return false;
  b->pan = pan;
  UpdateGains(*b);
  return true;
}

bool SoundMixer::SetFrequency(SoundBufferId id, u32 hz) {
  std::lock_guard lock(mutex_);
  SyncClockLocked();
  Buffer* b = Find(id);
  if (!b || (hz != 0 && (hz < kSoundFrequencyMin || hz > kSoundFrequencyMax))) return false;
  b->frequency = hz;
  UpdateStep(*b);
  return true;
}

void SoundMixer::Mix(i16* out, u32 frames) {
  std::lock_guard lock(mutex_);
  MixLocked(out, frames);
}

void SoundMixer::MixLocked(i16* out, u32 frames) {
  scratch_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  float* acc = scratch_.data();
  for (auto& bp : buffers_) {
    Buffer& b = *bp;
    if (!b.playing) continue;
    // A buffer set back to 44,100 Hz while between two frames keeps its fraction and still needs
    // interpolation.
    if (b.step == (1ull << 32) && b.frac == 0) MixBuffer<false>(b, acc, frames);
    else MixBuffer<true>(b, acc, frames);
  }
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
    // Clamping comes after the sum: two samples of 30,000 add up to 60,000 and come out as 32,767
    // instead of wrapping to a negative value.
    const long v = std::lrint(acc[i]);
    out[i] = static_cast<i16>(std::clamp<long>(v, -32768, 32767));
  }
}

void SoundMixer::Advance(u32 frames) {
  std::lock_guard lock(mutex_);
  AdvanceLocked(frames);
}

void SoundMixer::SetClockDriven(bool on, MixSink sink) {
  std::lock_guard lock(mutex_);
  if (clock_driven_ && clock_sink_) SyncClockLocked();  // what was played up to now is heard
  clock_driven_ = on;
  clock_sink_ = on ? std::move(sink) : MixSink{};
  // Counting restarts here, so time from before the switch is not played in the new mode.
  clock_last_ms_ = TimeGetTime();
  clock_remainder_ = 0;
}

bool SoundMixer::IsClockDriven() const {
  std::lock_guard lock(mutex_);
  return clock_driven_;
}

}  // namespace quenor
