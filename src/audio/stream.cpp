// The stream list: creation, the per-id requests of the script calls, the reset that stops
// every stream, and freeing a stream.
#include "audio/stream.h"

#include <mutex>

#include "audio/audio_reports.h"
#include "audio/stream_internal.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr u32 kResetWaitMs = 3000;  // how long a reset waits for the thread to free streams

void CopyLower(char* dst, const char* src) {
  SjisCopy(dst, kStreamNameBytes, src ? src : "");
  SjisToLowerInPlace(dst);
}

template <class F>
void WithStream(u32 id, F&& f) {
  if (id == 0) return;
  std::lock_guard lock(StreamState().list_lock);
  for (TStream* s = StreamState().head; s; s = s->next) {
    if (s->id == id) {
      f(*s);
      return;
    }
  }
}

bool ListEmpty() {
  std::lock_guard lock(StreamState().list_lock);
  return StreamState().head == nullptr;
}

}  // namespace

TStreamState& StreamState() {
  static TStreamState* s = new TStreamState;  // immortal: the thread runs until the process ends
  return *s;
}

void LockStreamList() { StreamState().list_lock.lock(); }
void UnlockStreamList() { StreamState().list_lock.unlock(); }
TStream* GetStreamListHead() { return StreamState().head; }

void FreeStream(TStream* s) {
  TStreamState& st = StreamState();
  std::lock_guard lock(st.list_lock);
  if (s->prev) s->prev->next = s->next;
  else if (st.head == s) st.head = s->next;
  if (s->next) s->next->prev = s->prev;
  if (s->buffer) {
    StopSoundBuffer(s->buffer);
    ReleaseSoundBuffer(s->buffer);
  }
  FreeOggDecoder(s->ogg);
  delete s;
}

// The first reset (or the first stream, in a run without one) starts the player.
static void StartPlayerOnce() {
  TStreamState& st = StreamState();
  if (st.started.exchange(true)) return;
  PushExitHandler(&EndDDS);
  if (st.thread_enabled) StartStreamThread();
}

void InitDDS() {
  TStreamState& st = StreamState();
  StartPlayerOnce();
  {
    std::lock_guard lock(st.list_lock);
    for (TStream* s = st.head; s; s = s->next) s->active = 0;
  }
  // The thread frees them on its passes; a thread that cannot (no device, not running, stuck)
  // gets a bounded time, then what is left is freed here with both stream locks held.
  if (st.thread_running.load() && IsDirectSoundReady()) {
    const u32 start = TimeGetTime();
    while (!ListEmpty() && TimeGetTime() - start < kResetWaitMs) SleepMs(50);
  }
  {
    std::lock_guard lock(st.list_lock);
    LockStreaming();
    while (st.head) FreeStream(st.head);
    UnlockStreaming();
    st.next_fast_voice = 0;
    st.next_pan = 0;
  }
  ServiceAudioReports();
}

void EndDDS() {
  InitDirectSound();
  InitDDS();
}

u32 CreateStream(const char* file, const char* second_file, i32 volume, i32 loop) {
  if (InitDirectSound() != 0) return 0;
  ServiceAudioReports();
  StartPlayerOnce();
  TStreamState& st = StreamState();
  std::lock_guard lock(st.list_lock);
  auto* s = new TStream;
  s->loop = loop;
  s->volume = volume;
  s->active = 1;
  s->fast_voice = st.next_fast_voice;
  if (st.next_pan != 0) {
    s->pan_request = 1;
    s->pan = st.next_pan;
  }
  s->next = st.head;
  if (st.head) st.head->prev = s;
  st.head = s;
  CopyLower(s->file, file);
  CopyLower(s->second_file, second_file);
  s->id = ++st.id_counter;
  if (s->id == 0) s->id = ++st.id_counter;  // 0 never names a stream
  st.next_fast_voice = 0;
  st.next_pan = 0;
  return s->id;
}

u32 StartStream(const char* file, i32 volume, i32 loop) { return CreateStream(file, "", volume, loop); }

u32 StartStreamPair(const char* file, const char* second_file, i32 volume, i32 loop) {
  return CreateStream(file, second_file, volume, loop);
}

void SetNextStreamFastVoice() {
  std::lock_guard lock(StreamState().list_lock);
  StreamState().next_fast_voice = 1;
}

void SetNextStreamPan(i32 pan) {
  std::lock_guard lock(StreamState().list_lock);
  StreamState().next_pan = pan;
}

void QueueStreamNext(u32 id, const char* file, const char* second_file, i32 loop) {
  if (InitDirectSound() != 0) return;
  WithStream(id, [&](TStream& s) {
    if (s.active) {
      s.played_out = 0;
      s.loop = 1;
      s.queued_loop = loop;
      s.played_out_time = 0;
    }
    CopyLower(s.queued_file, file);
    CopyLower(s.queued_second_file, second_file);
    if (s.ogg) QueueOggNext(s.ogg, s.queued_file, s.queued_second_file, loop);
  });
}

namespace {
void SetUpFade(TStream& s, i32 target, i32 ms, i32 stop) {
  s.fade_start = TimeGetTime();
  s.fade_duration = ms > 1 ? ms : 1;
  s.fade_from = s.volume;
  s.fade_delta = target - s.volume;
  s.stop_after_fade = stop;
}
}  // namespace

void FadeStream(u32 id, i32 target, i32 ms) { WithStream(id, [&](TStream& s) { SetUpFade(s, target, ms, 0); }); }

void SetStreamVolume(u32 id, i32 volume) {
  WithStream(id, [&](TStream& s) {
    s.volume = volume;
    s.volume_changed = 1;
    s.fade_start = 0;
  });
}

namespace {
// A stream the thread has not opened yet is freed at once when it ends: a script that starts
// and stops sounds every tick would otherwise grow the list faster than the paced passes free
// it. The thread finds its next stream again by id, so the free is safe under both locks.
void FreeIfNeverOpened(TStream& s) {
  if (s.active || s.buffer) return;
  LockStreaming();
  FreeStream(&s);
  UnlockStreaming();
}
}  // namespace

void FadeOutStream(u32 id, i32 target, i32 ms) {
  WithStream(id, [&](TStream& s) {
    if (!s.buffer || ms <= 0) s.active = 0;
    SetUpFade(s, target, ms, 1);
    FreeIfNeverOpened(s);
  });
}

void StopStream(u32 id) {
  WithStream(id, [](TStream& s) {
    s.active = 0;
    FreeIfNeverOpened(s);
  });
}

i32 GetStreamStatus(u32 id) {
  i32 status = 0;
  WithStream(id, [&](TStream& s) {
    if (!s.active) status = 0;
    else status = s.played_out ? -1 : 1;
  });
  return status;
}

void ClearStreamPlayedOut(u32 id) { WithStream(id, [](TStream& s) { s.played_out = 0; }); }

void PauseStream(u32 id) {
  WithStream(id, [](TStream& s) {
    if (s.pause_state == 0) {
      s.pause_state = 1;
      s.resume_request = 0;
    }
  });
}

void ResumeStream(u32 id) {
  WithStream(id, [](TStream& s) {
    if (s.pause_state != 0) s.resume_request = 1;
  });
}

void SetStreamPan(u32 id, i32 pan) {
  WithStream(id, [&](TStream& s) {
    s.pan_request = 1;
    s.pan = pan;
  });
}

void SetStreamFrequency(u32 id, i32 hz) {
  WithStream(id, [&](TStream& s) {
    s.frequency_request = 1;
    s.frequency = hz;
  });
}

void SetStreamThreadEnabled(bool on) { StreamState().thread_enabled = on; }
void SetStreamVisitPauseMs(u32 ms) { StreamState().visit_pause_ms = ms; }

TStream* FindStreamForTests(u32 id) {
  for (TStream* s = StreamState().head; s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

size_t CountStreamsForTests() {
  std::lock_guard lock(StreamState().list_lock);
  size_t n = 0;
  for (TStream* s = StreamState().head; s; s = s->next) ++n;
  return n;
}

void ResetStreamsForTests() {
  TStreamState& st = StreamState();
  std::lock_guard lock(st.list_lock);
  LockStreaming();
  while (st.head) FreeStream(st.head);
  UnlockStreaming();
  st.started = false;
  st.next_fast_voice = 0;
  st.next_pan = 0;
  st.last_pass = 0;
}

}  // namespace quenor
