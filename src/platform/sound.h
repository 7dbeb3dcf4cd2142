// The sound device: secondary buffers of PCM data mixed in software into one 44,100 Hz 16-bit
// stereo output, and the outputs that drive the mixer (SDL's audio device, or the clock).
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace quenor {

constexpr u32 kMixRate = 44100;           // frames per second of the mixed output
constexpr i32 kSoundVolumeSilent = -10000;  // centibels: silence
constexpr i32 kSoundPanMax = 10000;         // pan: -10000 (left only) .. 10000 (right only)
constexpr u32 kSoundFrequencyMin = 100;     // playback rates a buffer accepts (0: its own rate)
constexpr u32 kSoundFrequencyMax = 200000;

// The PCM format of a buffer: 8-bit unsigned or 16-bit signed little-endian, 1 or 2
// channels interleaved.
struct TPcmFormat {
  u16 channels = 0;
  u32 rate = 0;
  u16 bits = 0;
  u16 block_align = 0;
  u32 bytes_per_second = 0;
};

// True for the formats a buffer can hold: 1-2 channels, 8 or 16 bits, block align
// channels x bits / 8, a rate of 100..200,000 Hz.
bool IsMixablePcmFormat(const TPcmFormat& f);

// The two parts of a locked span: the second is used when the span wraps past the end.
struct TSoundLock {
  u8* part1 = nullptr;
  u32 bytes1 = 0;
  u8* part2 = nullptr;
  u32 bytes2 = 0;
};

using SoundBufferId = u32;  // 0 names no buffer

// The software mixer. Every call takes the mixer's own mutex, and nothing else: the audio
// callback mixes under it. Buffer calls on an unknown id fail.
class SoundMixer {
 public:
  SoundMixer();
  ~SoundMixer();

  // A ring of `bytes` bytes (whole blocks, at most 64 MiB) filled with silence, stopped at 0,
  // volume 0, pan 0, its own rate. 0 when the format or size is refused.
  SoundBufferId CreateBuffer(const TPcmFormat& format, u32 bytes);
  void ReleaseBuffer(SoundBufferId id);
  void ReleaseAllBuffers();
  u32 BufferCount() const;

  // Lock hands out a staging area for `bytes` bytes from `offset` (the span wraps at the end);
  // Unlock copies what was written there into the ring. Lock fails when offset or bytes do not
  // fit the buffer, bytes is 0 or the buffer is already locked.
  bool Lock(SoundBufferId id, u32 offset, u32 bytes, TSoundLock* out);
  bool Unlock(SoundBufferId id, const TSoundLock& lock);

  // Play from the current position; a buffer without loop stops at its end.
  bool Play(SoundBufferId id, bool loop);
  bool Stop(SoundBufferId id);
  bool IsPlaying(SoundBufferId id);
  // The position is a byte offset, taken down to whole blocks.
  bool SetPosition(SoundBufferId id, u32 offset);
  // The play cursor (a byte offset of whole blocks) and the bytes played since the buffer was
  // made, which only grows.
  bool GetPosition(SoundBufferId id, u32* play_cursor, u64* bytes_played = nullptr);
  // Attenuation in centibels, -10000..0: gain 10^(cB/2000), -10000 silent.
  bool SetVolume(SoundBufferId id, i32 centibels);
  // Pan -10000..10000: a pan p > 0 attenuates the left channel by p cB, p < 0 the right by -p.
  bool SetPan(SoundBufferId id, i32 pan);
  // Playback rate 100..200,000 Hz, or 0 for the format's own rate.
  bool SetFrequency(SoundBufferId id, u32 hz);

  // Mixes `frames` stereo frames into out (interleaved left, right) and moves every playing
  // buffer on, each at its own rate (linear interpolation).
  void Mix(i16* out, u32 frames);
  // Moves every playing buffer on by `frames` output frames without producing sound.
  void Advance(u32 frames);

  // Clock mode: every call first moves the buffers on by the time TimeGetTime() has moved
  // since the last call, so play cursors advance with the engine clock when no device
  // consumes the mix. With a sink, the frames the clock moves on are mixed and handed to it
  // (interleaved left, right, under the mixer's mutex: the sink must not call the mixer), as
  // a device playing exactly at the clock's pace would play them.
  using MixSink = std::function<void(const i16* frames, u32 count)>;
  void SetClockDriven(bool on, MixSink sink = {});
  bool IsClockDriven() const;

  struct Buffer;  // one ring with its state (the mixer's own)

 private:
  Buffer* Find(SoundBufferId id);
  void SyncClockLocked();
  void AdvanceLocked(u32 frames);
  void MixLocked(i16* out, u32 frames);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<float> scratch_;
  SoundBufferId next_id_ = 1;
  bool clock_driven_ = false;
  u32 clock_last_ms_ = 0;
  u32 clock_remainder_ = 0;  // ms x 44,100 not yet turned into whole frames (below 1000)
  MixSink clock_sink_;
  std::vector<i16> sink_frames_;
};

// An output drives the device's mixer: it consumes the mix in real time, or lets the clock
// move the cursors.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts consuming `mixer`; false when the output cannot run.
  virtual bool Start(SoundMixer& mixer) = 0;
  virtual void Stop() = 0;
};

// The clock output: plays nothing and advances the cursors on the engine clock (tests, and
// machines without an audio device). With `fail` its Start refuses, as a missing device would;
// with a sink, what the clock moves on is mixed into it (tests that listen at the clock's pace).
class ClockSoundOutput : public SoundOutput {
 public:
  explicit ClockSoundOutput(bool fail = false, SoundMixer::MixSink sink = {}) : fail_(fail), sink_(std::move(sink)) {}
  bool Start(SoundMixer& mixer) override;
  void Stop() override;

 private:
  bool fail_;
  SoundMixer::MixSink sink_;
  SoundMixer* mixer_ = nullptr;
};

// The device: one mixer and the output installed for it. Not owned; null installs the clock
// output. Installing while open closes the device first.
void SetSoundOutput(SoundOutput* output);
// Starts the installed output once; true when it runs (again true while it runs).
bool OpenSoundDevice();
// Stops the output; the buffers stay until released.
void CloseSoundDevice();
bool IsSoundDeviceOpen();
SoundMixer& GetSoundMixer();

// The SDL output (SDL platform library): SDL's default audio device at 44,100 Hz, 16-bit
// stereo, SDL converting to what the device takes. When SDL audio cannot start, the output
// runs on the clock instead (a line on stderr says so), so the engine's timing stays the same.
SoundOutput* GetSdlSoundOutput();
// True when the SDL output plays through a real SDL device (false while it runs on the clock).
bool IsSdlSoundDeviceOpen();

}  // namespace quenor
