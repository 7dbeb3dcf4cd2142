// The stream player: one record per playing sound in one list, the requests that script calls
// post by stream id, and the stream thread that opens sources, keeps each ring filled ahead of
// its play cursor, applies the requests, runs fades and ends streams.
#pragma once
#include <string>
#include <vector>

#include "audio/dsound.h"
#include "audio/sources.h"
#include "platform/types.h"

namespace quenor {

constexpr u32 kStreamRingBytes = 705600;      // 4 s of 44,100 Hz 16-bit stereo, whatever the format
constexpr u32 kStreamRefillFreeBytes = 493919;  // refill while more than this is free (70 %)
constexpr i32 kStreamTimeWindowMs = 80000;     // stamps this far ahead count as passed
constexpr u32 kLoopCounted = 0x40000000u;      // loop word bit: the rest counts the passes
constexpr size_t kStreamNameBytes = 260;

struct TStream {
  char file[kStreamNameBytes] = {};         // lower-cased
  char second_file[kStreamNameBytes] = {};  // played after the first while the loop allows
  std::string file_path;                    // physical file holding each file's data
  std::string second_path;
  char queued_file[kStreamNameBytes] = {};  // pair that takes over at the end of a pass
  char queued_second_file[kStreamNameBytes] = {};
  TWaveFormat source_format;                // as stored (Ogg Vorbis: the output format)
  TPcmFormat output_format;                 // of the ring
  u32 id = 0;
  TSoundBufferNode* buffer = nullptr;  // null until the thread has opened the stream
  u32 write_position = 0;
  u32 play_position = 0;  // last play cursor read
  u64 data_offset = 0;
  u32 data_read = 0;
  u32 data_size = 0;
  u32 chunk_in = 0;
  u32 chunk_out = 0;
  u32 played_out = 0;
  i32 in_second = 0;
  i32 active = 0;
  i32 loop = 0;
  i32 queued_loop = 0;
  i32 volume = 0;
  u32 fade_start = 0;  // TimeGetTime of the fade start; 0 = no fade
  i32 fade_duration = 1;
  i32 fade_from = 0;
  i32 fade_delta = 0;
  u32 volume_changed = 0;
  i32 stop_after_fade = 0;
  u32 stop_time = 0;        // 0 none, kStampPending = stamp after this write
  u32 played_out_time = 0;  // the same
  u32 pause_state = 0;      // 0 running, 1 pause requested, kPaused paused
  u32 resume_request = 0;
  u32 paused_at = 0;  // when the buffer stopped for a pause: stamped times move on by the pause
  i32 pan_request = 0;
  i32 pan = 0;
  u32 frequency_request = 0;
  i32 frequency = 0;
  TOggDecoder* ogg = nullptr;
  u32 fast_voice = 0;
  u64 written_total = 0;  // bytes written into the ring, which only grows
  u32 overruns = 0;       // times the play cursor was found past everything written
  TStream* prev = nullptr;
  TStream* next = nullptr;
};

constexpr u32 kStampPending = 0xFFFFFFFFu;
constexpr u32 kPaused = 0xFFFFFFFFu;

// ---- lifecycle ---------------------------------------------------------------------------

// Stops every stream and returns once they are freed. The first call registers EndDDS as an
// exit handler and starts the stream thread. The thread gets a bounded time to free them; what
// it has not freed then (the device gone, the thread stuck) is freed here.
void InitDDS();
// Exit handler: InitDirectSound, then what InitDDS does.
void EndDDS();

// ---- creation and requests (any thread but the stream thread; each under the list lock) --

// 0 when the device is unavailable; else the new stream's id (the thread opens it on its next
// pass). Consumes the next-stream fast-voice flag and pan.
u32 CreateStream(const char* file, const char* second_file, i32 volume, i32 loop);
u32 StartStream(const char* file, i32 volume, i32 loop);
u32 StartStreamPair(const char* file, const char* second_file, i32 volume, i32 loop);
void SetNextStreamFastVoice();
void SetNextStreamPan(i32 pan);
void QueueStreamNext(u32 id, const char* file, const char* second_file, i32 loop);
void FadeStream(u32 id, i32 target, i32 ms);
void SetStreamVolume(u32 id, i32 volume);
void FadeOutStream(u32 id, i32 target, i32 ms);
void StopStream(u32 id);
// 0 no such stream or inactive, -1 played out, else 1.
i32 GetStreamStatus(u32 id);
void ClearStreamPlayedOut(u32 id);
void PauseStream(u32 id);
void ResumeStream(u32 id);
void SetStreamPan(u32 id, i32 pan);
void SetStreamFrequency(u32 id, i32 hz);

// ---- the stream thread's work --------------------------------------------------------------

// One pass over every stream (steps 4-6 of the thread), with the pause between streams.
void RunStreamPass();
// Opens the stream's WAV source: -1, 1 or 0 as OpenWavFile; on success the stream's formats,
// data span, chunk sizes and the path slot are set, data read and played out are 0.
int OpenWavSource(TStream* s, const char* name, std::string* path_slot);
// Opens the Ogg Vorbis source of the stream's pair: -1 without ".ogg" in the first name, 1 on
// failure, 0 with the decoder attached.
int OpenOggSource(TStream* s);
// Produces n chunks (silence after the stop time, decoded data, or silence for other tags),
// writes them and stamps the pending times.
void FillStreamChunks(TStream* s, int n);
// True when more than 70 % of the ring is free; a play cursor found past everything written
// (the ring ran dry) moves the write position to it first.
bool StreamNeedsData(TStream* s);
void WriteStreamRing(TStream* s, std::vector<u8>* data);

// Fast-voice time compression of 16-bit mono samples: from a cursor, while 512 samples
// remain, one period is dropped and the next is kept; a period is found among the pairs
// 256..510 ahead (the steepest fall from >= 0 to < 0 ends it), else 256 samples.
void CompressFastVoice(const i16* samples, size_t count, std::vector<i16>* out);
size_t FindVoicePeriod(const i16* window);

// ---- the shared state ----------------------------------------------------------------------

void LockStreamList();
void UnlockStreamList();
TStream* GetStreamListHead();

// Tests: run passes by hand instead of starting the thread (default: the thread runs), the
// pause between two streams (default 10 ms), a stream by id (under no lock), how many exist.
void SetStreamThreadEnabled(bool on);
void SetStreamVisitPauseMs(u32 ms);
TStream* FindStreamForTests(u32 id);
size_t CountStreamsForTests();
// Tests: frees every stream at once and forgets the started flag (the thread, if any, stays).
void ResetStreamsForTests();

}  // namespace quenor
