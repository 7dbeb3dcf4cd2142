// The sound-device layer of the stream player: the device opened once with its silent keep-alive
// buffer, the secondary buffers that serve as stream rings, their calls under one lock, and
// per-mille volumes turned into centibels.
#pragma once
#include "platform/sound.h"
#include "platform/types.h"

namespace quenor {

// One secondary buffer in the buffer list (head = newest).
struct TSoundBufferNode {
  SoundBufferId buffer = 0;  // 0 once the device has dropped it
  i32 last_volume = 0;       // last level sent, in centibels
  TPcmFormat format;
  u32 bytes = 0;
  TSoundBufferNode* prev = nullptr;
  TSoundBufferNode* next = nullptr;
};

// 0 when the device is usable, non-zero when not: 0 at once while it is ready, -1 at once
// after a reported failure; otherwise it opens the device (the first call registers
// ReleaseDirectSound as an exit handler), starts the keep-alive buffer and answers 0, or shows
// "DirectSoundのイニシャライズに失敗しました" once and answers 1.
int InitDirectSound();
// Only while ready: every buffer is dropped, ready = 0. Nodes that a stream still holds stay
// allocated (their buffer id becomes 0, so every call on them does nothing) until the stream
// releases them. The next InitDirectSound starts again.
void ReleaseDirectSound();
int IsDirectSoundReady();

// The streaming lock: held by the stream thread while it works on a stream.
void LockStreaming();
void UnlockStreaming();

// A ring of `bytes` bytes in `format` holding `pcm` (silence when null), linked at the list
// head; null when the device is not ready or refuses the format.
TSoundBufferNode* NewSoundBuffer(const u8* pcm, u32 bytes, const TPcmFormat& format);

// Buffer calls, each under the buffer-list lock; a null node, a dropped buffer or a device that
// is not ready makes them do nothing.
void RestartSoundBuffer(TSoundBufferNode* node, int loop);  // position 0, then play
void StopSoundBuffer(TSoundBufferNode* node);
void ResumeSoundBuffer(TSoundBufferNode* node, int loop);   // play from the current position
// True when the device dropped the node's buffer (released and perhaps opened again since).
bool IsSoundBufferDropped(TSoundBufferNode* node);
// Unlinks the node, drops its buffer and frees the node.
void ReleaseSoundBuffer(TSoundBufferNode* node);
// A level equal to the last one is sent as last - 1 (-10000 as -9999), so two calls with one
// level send two different levels; the level sent becomes the last level.
void SetSoundBufferVolume(TSoundBufferNode* node, i32 level);
void SetSoundBufferPan(TSoundBufferNode* node, i32 pan);
void SetSoundBufferFrequency(TSoundBufferNode* node, i32 hz);
// The play cursor and the bytes played since the ring started (only grows); false on failure.
bool GetSoundBufferPosition(TSoundBufferNode* node, u32* play_cursor, u64* bytes_played);
// Lock takes the buffer-list lock and keeps it until the matching Unlock, which releases it
// whether or not it succeeds (a failed Lock releases it at once), so the device cannot drop the
// buffer between the two. A failed Unlock is final: the buffer stays locked and refuses later
// locks.
bool LockSoundBuffer(TSoundBufferNode* node, u32 offset, u32 bytes, TSoundLock* out);
bool UnlockSoundBuffer(TSoundBufferNode* node, const TSoundLock& lock);

// 0 when full <= 0; -10000 when volume <= 0; else trunc(2000 x log10(volume / full)) within
// -10000..0. With full 1000: 750 -> -249, 500 -> -602, 250 -> -1204.
int VolumeToCentibels(int volume, int full);

// Tests: forgets the failure report and the ready state, drops every node and buffer.
void ResetDirectSoundForTests();

}  // namespace quenor
