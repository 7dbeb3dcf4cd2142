// The stream player's module state, shared by the list, the thread and the fill code.
#pragma once
#include <atomic>
#include <mutex>

#include "audio/stream.h"

namespace quenor {

struct TStreamState {
  std::recursive_mutex list_lock;  // the stream-list lock: the list and every TStream field
  TStream* head = nullptr;
  std::atomic<bool> started{false};
  u32 id_counter = 0;  // never reset
  u32 last_pass = 0;   // TimeGetTime of the last pass
  u32 next_fast_voice = 0;
  i32 next_pan = 0;
  bool thread_enabled = true;
  std::atomic<bool> thread_running{false};
  std::atomic<u32> visit_pause_ms{10};
};

TStreamState& StreamState();
// Unlinks and frees a stream: its buffer, Ogg Vorbis source and record.
void FreeStream(TStream* s);
// Starts the stream thread (once).
void StartStreamThread();
// Visits one stream (steps 1-10 of a visit); it may free it. Both stream locks are held.
void VisitStream(TStream* s);

}  // namespace quenor
