// The sound-device layer: device start with one warning, the buffer list and its lock, buffer
// calls, and the per-mille to centibel conversion.
#include "audio/dsound.h"

#include <cmath>
#include <mutex>

#include "files/boxes.h"
#include "platform/exit.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Opens the sound device once and guards all use of its buffers. Each buffer has a node in a
// linked list, and one recursive lock covers the list, the ready flag and the calls into the
// mixer. Buffer calls first ask Live for the mixer id, so they do nothing before the device opens
// or after it is released. Release empties the list but leaves the streams' nodes allocated with
// buffer 0, and their holders free them through ReleaseSoundBuffer. InitDirectSound must succeed
// before NewSoundBuffer can return a node.
constexpr u32 kKeepAliveBytes = 176400;  // one second of 44,100 Hz 16-bit stereo

// Immortal: the stream thread may still use the locks while the process exits.
struct DeviceLayer {
  std::recursive_mutex buffer_list;  // innermost engine lock: list, ready flag, buffer calls
  std::recursive_mutex streaming;
  TSoundBufferNode* head = nullptr;
  TSoundBufferNode* keep_alive = nullptr;
  bool ready = false;
  bool failure_reported = false;
  bool exit_handler_registered = false;
};

DeviceLayer& L() {
  static DeviceLayer* l = new DeviceLayer;
  return *l;
}

SoundMixer& Mixer() { return GetSoundMixer(); }

TPcmFormat KeepAliveFormat() {
  TPcmFormat f;
  f.channels = 2;
  f.rate = 44100;
  f.bits = 16;
  f.block_align = 4;
  f.bytes_per_second = 176400;
  return f;
}

void Unlink(DeviceLayer& l, TSoundBufferNode* node) {
  // A node with no predecessor is either the head or already detached, so the head moves only when
  // it really is this node.
  if (node->prev) node->prev->next = node->next;
  else if (l.head == node) l.head = node->next;
  if (node->next) node->next->prev = node->prev;
  node->prev = node->next = nullptr;
}

// The node's buffer when calls on it may go through (under the buffer-list lock).
SoundBufferId Live(DeviceLayer& l, const TSoundBufferNode* node) {
  return (node && l.ready) ? node->buffer : 0;
}

}  // namespace

// Returns 0 when the device is ready, 1 on the failure that shows the warning and -1 on later
// calls, which do not try to open it again.
int InitDirectSound() {
  DeviceLayer& l = L();
  {
    std::lock_guard lock(l.buffer_list);
    if (l.ready) return 0;
    if (l.failure_reported) return -1;
    if (!l.exit_handler_registered) {
      l.exit_handler_registered = true;
      PushExitHandler(&ReleaseDirectSound);
    }
    if (OpenSoundDevice()) {
      // Must be set before the next line, because NewSoundBuffer returns null while the device is
      // not ready. Both calls below take the lock again, which works because it is recursive.
      l.ready = true;
      l.keep_alive = NewSoundBuffer(nullptr, kKeepAliveBytes, KeepAliveFormat());
      RestartSoundBuffer(l.keep_alive, 1);
      return 0;
    }
    l.failure_reported = true;
  }
  // Shown after the lock is released, so other threads' buffer calls are not blocked while the box
  // is open.
  ShowWarningBox(SJ("DirectSoundのイニシャライズに失敗しました"));
  return 1;
}

void ReleaseDirectSound() {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (!l.ready) return;
  l.ready = false;
  while (TSoundBufferNode* n = l.head) {
    Unlink(l, n);
    Mixer().ReleaseBuffer(n->buffer);
    // Buffer 0 marks the node as dropped. IsSoundBufferDropped reports it, and ReleaseSoundBuffer
    // then skips a second unlink and release.
    n->buffer = 0;
    // A stream still holds its node and frees it when it goes; the keep-alive is ours.
    if (n == l.keep_alive) delete n;
  }
  l.keep_alive = nullptr;
}

int IsDirectSoundReady() {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  return l.ready ? 1 : 0;
}

void LockStreaming() { L().streaming.lock(); }
void UnlockStreaming() { L().streaming.unlock(); }

// Returns null if the device is not ready or the mixer refuses. pcm may be null; otherwise it must
// hold at least `bytes` bytes. The caller keeps the node until it calls ReleaseSoundBuffer.
TSoundBufferNode* NewSoundBuffer(const u8* pcm, u32 bytes, const TPcmFormat& format) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (!l.ready) return nullptr;
  const SoundBufferId id = Mixer().CreateBuffer(format, bytes);
  if (!id) return nullptr;
  if (pcm) {
    TSoundLock span;
    // The lock covers the buffer from offset 0, and the copy relies on the data lying in the first
    // part of the span.
    if (!Mixer().Lock(id, 0, bytes, &span)) {
      Mixer().ReleaseBuffer(id);
      return nullptr;
    }
    std::copy(pcm, pcm + span.bytes1, span.part1);
    Mixer().Unlock(id, span);
  }
  // Created after the last step that can fail, so the early returns have no node to free.
  auto* node = new TSoundBufferNode;
  node->buffer = id;
  node->format = format;
  node->bytes = bytes;
  node->next = l.head;
  if (l.head) l.head->prev = node;
  l.head = node;
  return node;
}

void RestartSoundBuffer(TSoundBufferNode* node, int loop) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (SoundBufferId id = Live(l, node)) {
    // Rewinds first; ResumeSoundBuffer leaves this out and continues from the current position.
    Mixer().SetPosition(id, 0);
    Mixer().Play(id, loop != 0);
  }
}

void StopSoundBuffer(TSoundBufferNode* node) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (SoundBufferId id = Live(l, node)) Mixer().Stop(id);
}

void ResumeSoundBuffer(TSoundBufferNode* node, int loop) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (SoundBufferId id = Live(l, node)) Mixer().Play(id, loop != 0);
}

bool IsSoundBufferDropped(TSoundBufferNode* node) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  return node && node->buffer == 0;
}

void ReleaseSoundBuffer(TSoundBufferNode* node) {
  if (!node) return;
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  // The node is freed even when its buffer is already gone, so holders must call this after a
  // device release too.
  if (node->buffer) {
    Unlink(l, node);
    Mixer().ReleaseBuffer(node->buffer);
  }
  if (node == l.keep_alive) l.keep_alive = nullptr;
  delete node;
}

void SetSoundBufferVolume(TSoundBufferNode* node, i32 level) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  const SoundBufferId id = Live(l, node);
  if (!id) return;
  // A repeated level is shifted by one so that the mixer gets a changed value: down normally, up
  // at the silent end to stay in range. After -500, a second -500 sends -501, and a third sends
  // -500 because the stored level is now -501.
  if (level == node->last_volume) level = level <= kSoundVolumeSilent ? kSoundVolumeSilent + 1 : level - 1;
  Mixer().SetVolume(id, level);
  node->last_volume = level;
}

void SetSoundBufferPan(TSoundBufferNode* node, i32 pan) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  if (SoundBufferId id = Live(l, node)) Mixer().SetPan(id, pan);
}

void SetSoundBufferFrequency(TSoundBufferNode* node, i32 hz) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  // A negative rate is ignored, since the cast would turn it into a huge unsigned one.
  if (SoundBufferId id = Live(l, node); id && hz >= 0) Mixer().SetFrequency(id, static_cast<u32>(hz));
}

bool GetSoundBufferPosition(TSoundBufferNode* node, u32* play_cursor, u64* bytes_played) {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  const SoundBufferId id = Live(l, node);
  return id && Mixer().GetPosition(id, play_cursor, bytes_played);
}

bool LockSoundBuffer(TSoundBufferNode* node, u32 offset, u32 bytes, TSoundLock* out) {
  DeviceLayer& l = L();
  // Taken without a guard because success returns with the lock still held, until
  // UnlockSoundBuffer is called on the same thread. On failure it is already released, and
  // UnlockSoundBuffer must not be called.
  l.buffer_list.lock();
  const SoundBufferId id = Live(l, node);
  if (id && Mixer().Lock(id, offset, bytes, out)) return true;
  l.buffer_list.unlock();
  return false;
}

bool UnlockSoundBuffer(TSoundBufferNode* node, const TSoundLock& span) {
  DeviceLayer& l = L();
  const SoundBufferId id = Live(l, node);
  const bool ok = id && Mixer().Unlock(id, span);
  // Released even if the mixer's unlock fails, to balance the lock taken in LockSoundBuffer.
  l.buffer_list.unlock();
  return ok;
}

int VolumeToCentibels(int volume, int full) {
  if (full <= 0) return 0;
  if (volume <= 0) return kSoundVolumeSilent;
  // Half volume, 500 of 1000, gives 2000 x log10(0.5) = -602.06, cut to -602. A volume above full
  // gives a positive value, which is limited to 0 below.
  const double cb = std::trunc(2000.0 * std::log10(static_cast<double>(volume) / full));
  if (cb <= kSoundVolumeSilent) return kSoundVolumeSilent;
  if (cb >= 0) return 0;
  return static_cast<int>(cb);
}

void ResetDirectSoundForTests() {
  DeviceLayer& l = L();
  std::lock_guard lock(l.buffer_list);
  ReleaseDirectSound();
  // Lets the next InitDirectSound try the device again. exit_handler_registered is kept, so the
  // exit handler is not pushed twice.
  l.failure_reported = false;
  Mixer().ReleaseAllBuffers();
  CloseSoundDevice();
}

}  // namespace quenor
