// The stream thread: its loop, one pass over the streams, and the visit of one stream (open,
// requests, refill, fade, played-out and stop times).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/audio_reports.h"
#include "audio/stream_internal.h"
#include "platform/clock.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr u32 kPassEveryMs = 80;
// A visit fills until the ring is full enough; this bounds the chunks of one visit.
constexpr int kMaxChunksPerVisit = static_cast<int>(kStreamRingBytes / kAdpcmChunkBytes) + 1;

i32 Diff(u32 a, u32 b) { return static_cast<i32>(a - b); }

// The stream thread sleeps in real time; a pass run by hand (tests) sleeps on the engine clock.
thread_local bool t_on_stream_thread = false;

void PassSleep(u32 ms) {
  if (t_on_stream_thread) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else SleepMs(ms);
}

// A stamped time has come: it lies in the past, or implausibly far ahead.
bool TimeReached(u32 t, u32 now) {
  const i32 d = Diff(t, now);
  return d < 0 || d >= kStreamTimeWindowMs;
}

TStream* FindById(u32 id) {
  for (TStream* s = StreamState().head; s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

void StreamThreadMain() {
  TStreamState& st = StreamState();
  t_on_stream_thread = true;
  for (;;) {
    PassSleep(100);
    if (!st.started || !IsDirectSoundReady()) continue;
    {
      std::lock_guard lock(st.list_lock);
      if (!st.head) continue;
    }
    const u32 now = TimeGetTime();
    if (std::abs(Diff(now, st.last_pass)) < static_cast<i32>(kPassEveryMs)) continue;
    RunStreamPass();
  }
}

// Pending pan and frequency requests go to the buffer.
void ApplyPanAndFrequency(TStream* s) {
  if (s->pan_request) {
    SetSoundBufferPan(s->buffer, s->pan);
    s->pan_request = 0;
  }
  if (s->frequency_request) {
    SetSoundBufferFrequency(s->buffer, s->frequency);
    s->frequency_request = 0;
  }
}

// Opens the stream's source and ring (visit step 1); false when the stream is gone.
bool OpenStream(TStream* s) {
  if (!s->active) {
    FreeStream(s);
    return false;
  }
  if (OpenWavSource(s, s->file, &s->file_path) != 0 && OpenOggSource(s) != 0) {
    QueueAudioReport(SJ("ファイル[%s]が発見できませんでした。"), s->file);
    FreeStream(s);
    return false;
  }
  std::vector<u8> silence(kStreamRingBytes, s->output_format.bits == 8 ? 0x80 : 0);
  s->buffer = NewSoundBuffer(silence.data(), kStreamRingBytes, s->output_format);
  if (!s->buffer) {
    // No ring for this format: nothing may be written, the stream ends.
    FreeStream(s);
    return false;
  }
  s->play_position = 0;
  FillStreamChunks(s, 2);
  SetSoundBufferVolume(s->buffer, VolumeToCentibels(s->volume, 1000));
  ApplyPanAndFrequency(s);
  RestartSoundBuffer(s->buffer, 1);
  return true;
}

}  // namespace

void StartStreamThread() {
  TStreamState& st = StreamState();
  if (st.thread_running.exchange(true)) return;
  // Never joined: it runs until the process ends, and touches only immortal state.
  std::thread(&StreamThreadMain).detach();
}

bool StreamNeedsData(TStream* s) {
  u32 cursor = 0;
  u64 played = 0;
  if (!GetSoundBufferPosition(s->buffer, &cursor, &played)) return false;
  if (played > s->written_total) {
    // The cursor has passed everything written: what follows it is stale. Write from it.
    s->write_position = cursor;
    s->written_total = played;
    ++s->overruns;
  }
  s->play_position = cursor;
  // The counters say how much is queued even where the positions alone cannot (a write
  // position equal to the cursor is an empty ring, not a full one).
  const u64 queued = s->written_total - played;
  const u32 free_span = queued >= kStreamRingBytes ? 0 : kStreamRingBytes - static_cast<u32>(queued);
  return free_span > kStreamRefillFreeBytes;
}

void VisitStream(TStream* s) {
  if (!s->buffer && !OpenStream(s)) return;
  // The device dropped the ring (it was released and opened again): the stream cannot play.
  if (IsSoundBufferDropped(s->buffer)) s->active = 0;
  const u32 now = TimeGetTime();
  if (s->pause_state == 1) {
    StopSoundBuffer(s->buffer);
    s->pause_state = kPaused;
    s->paused_at = now;
  }
  if (s->resume_request) {
    ResumeSoundBuffer(s->buffer, 1);
    // What was queued is heard that much later: a stream paused near its end does not end
    // while it is paused.
    if (s->pause_state == kPaused) {
      const u32 paused = now - s->paused_at;
      if (s->stop_time != 0 && s->stop_time != kStampPending) s->stop_time += paused;
      if (!s->played_out && s->played_out_time != 0 && s->played_out_time != kStampPending) s->played_out_time += paused;
    }
    s->pause_state = 0;
    s->resume_request = 0;
  }
  if (s->volume_changed) {
    SetSoundBufferVolume(s->buffer, VolumeToCentibels(s->volume, 1000));
    s->volume_changed = 0;
  }
  ApplyPanAndFrequency(s);
  // Fill until the ring is full enough, not one chunk a pass: a pass over many streams takes
  // longer than one chunk plays.
  for (int i = 0; i < kMaxChunksPerVisit && s->active && StreamNeedsData(s); ++i) FillStreamChunks(s, 1);
  if (s->fade_start != 0) {
    const i64 duration = s->fade_duration;
    const i64 elapsed = std::min<i64>(std::abs(static_cast<i64>(Diff(now, s->fade_start))), duration);
    s->volume = static_cast<i32>(s->fade_from + static_cast<i64>(s->fade_delta) * elapsed / duration);
    SetSoundBufferVolume(s->buffer, VolumeToCentibels(s->volume, 1000));
    if (elapsed == duration) {
      s->fade_start = 0;
      if (s->stop_after_fade) s->active = 0;
    }
  }
  const bool paused = s->pause_state == kPaused;
  if (!paused && !s->played_out && s->played_out_time != 0 && s->played_out_time != kStampPending &&
      TimeReached(s->played_out_time, now))
    s->played_out = 1;
  if (!paused && s->stop_time != 0 && s->stop_time != kStampPending && TimeReached(s->stop_time, now)) s->active = 0;
  if (!s->active) FreeStream(s);
}

void RunStreamPass() {
  TStreamState& st = StreamState();
  st.list_lock.lock();
  LockStreaming();
  st.last_pass = TimeGetTime();
  TStream* s = st.head;
  while (s) {
    // The successor is found again by id: the main thread may free streams in between.
    const u32 next_id = s->next ? s->next->id : 0;
    const u32 id = s->id;
    UnlockStreaming();
    st.list_lock.unlock();
    PassSleep(st.visit_pause_ms.load());
    if (!IsDirectSoundReady()) return;
    st.list_lock.lock();
    LockStreaming();
    if (TStream* cur = FindById(id)) VisitStream(cur);
    s = next_id ? FindById(next_id) : nullptr;
  }
  UnlockStreaming();
  st.list_lock.unlock();
}

}  // namespace quenor
