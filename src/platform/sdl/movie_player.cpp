// The FFmpeg movie player: a thread that demuxes and decodes one file into a few converted
// pictures and the ring of a mixer voice, the voice's play position as the clock (the engine
// clock without sound, or while the engine clock is virtual), repeat and range, and the backend
// that opens files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/clock.h"
#include "platform/sdl/movie_ffmpeg.h"
#include "platform/sound.h"

namespace quenor {
namespace {

constexpr int kPictureSlots = 4;                   // converted pictures: the current one and those due next
constexpr u32 kBlock = 4;                          // bytes of one stereo 16-bit frame
constexpr u32 kRingBytes = kMixRate * kBlock;      // one second of sound ahead at most
// Kept written ahead of the play cursor, sound or silence: the whole ring but the block being
// heard, so a thread that runs late never lets the device play what the ring held a pass ago.
constexpr u32 kSilenceAhead = kRingBytes - kBlock;
constexpr size_t kMaxQueuedBytes = size_t{64} << 20;
constexpr size_t kMaxQueuedPackets = 4096;
constexpr u32 kPrerollWaitMs = 500;   // how long Play waits for the first picture and sound
constexpr i64 kClockSmoothMs = 25;    // the voice's position moves in steps of one device period
constexpr i64 kLateShowMs = 100;      // a late picture is shown when the last one is this much older
constexpr u32 kVirtualSettleMs = 20000;  // longest wait for the decoder on a virtual clock

double FramesPerMs() { return kMixRate / 1000.0; }

class FfmpegPlayer : public MoviePlayer {
 public:
  explicit FfmpegPlayer(std::unique_ptr<FfmpegMovieDecoder> decoder) : dec_(std::move(decoder)), info_(dec_->Info()) {}

  ~FfmpegPlayer() override {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    FreeDecodedPicture(deferred_);
    FreeDecodedPicture(pending_);
    if (voice_) GetSoundMixer().ReleaseBuffer(voice_);
  }

  TMovieInfo Info() const override { return info_; }

  bool Play(const TMoviePlay& play) override {
    std::unique_lock lock(mu_);
    if (thread_.joinable()) return false;
    if (dec_->HasVideo() && play.stride < info_.width * 3) return false;
    play_ = play;
    play_.gain = std::clamp(play.gain, 0.0, 1.0);
    if (dec_->HasVideo()) {
      const size_t bytes = static_cast<size_t>(play.stride) * static_cast<size_t>(info_.height);
      slots_.resize(kPictureSlots);
      for (int i = 0; i < kPictureSlots; ++i) {
        slots_[i].assign(bytes, 0);
        free_.push_back(i);
      }
      slot_pts_.assign(kPictureSlots, 0);
    }
    if (dec_->HasAudio()) {
      const TPcmFormat f{2, kMixRate, 16, static_cast<u16>(kBlock), kMixRate * kBlock};
      if (OpenSoundDevice()) voice_ = GetSoundMixer().CreateBuffer(f, kRingBytes);
      if (!voice_) dec_->DisableAudio();
    }
    from_ = std::max<i64>(play.from_ms, 0);
    to_ = play.to_ms;
    restart_pending_ = true;
    req_from_ = from_;
    req_to_ = to_;
    first_seek_ = from_ > 0;
    thread_ = std::thread([this] { Run(); });
    // The clock starts once the first picture and sound are ready (or after a while).
    ready_.wait_for(lock, std::chrono::milliseconds(kPrerollWaitMs), [this] { return preroll_done_ || quit_; });
    StartClockLocked();
    if (voice_) GetSoundMixer().Play(voice_, true);
    return true;
  }

  void Restart(i64 from_ms, i64 to_ms) override {
    {
      std::lock_guard lock(mu_);
      if (!thread_.joinable()) return;
      from_ = std::max<i64>(from_ms, 0);
      to_ = to_ms;
      req_from_ = from_;
      req_to_ = to_;
      restart_pending_ = true;
      first_seek_ = true;
      finished_ = false;
      StartClockLocked();
    }
    wake_.notify_all();
  }

  i64 Position() override {
    std::unique_lock lock(mu_);
    SettleOnVirtualClockLocked(lock);
    if (finished_) return end_ms_;
    return ClockLocked();
  }

  bool Finished() override {
    std::unique_lock lock(mu_);
    SettleOnVirtualClockLocked(lock);
    return finished_;
  }

  u64 CopyFrame(u8* dst, size_t bytes, u64 have) override {
    std::unique_lock lock(mu_);
    SettleOnVirtualClockLocked(lock);
    if (current_ < 0) return 0;
    if (serial_ == have) return serial_;
    const std::vector<u8>& px = slots_[static_cast<size_t>(current_)];
    if (bytes < px.size()) return 0;
    std::memcpy(dst, px.data(), px.size());
    return serial_;
  }

  bool Settle(u32 timeout_ms) override {
    std::unique_lock lock(mu_);
    return SettleLocked(lock, timeout_ms);
  }

 private:
  bool SettleLocked(std::unique_lock<std::mutex>& lock, u32 timeout_ms) {
    const u64 target = iterations_ + 2;
    wake_.notify_all();
    return settled_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return quit_ || (iterations_ >= target && caught_up_); });
  }

  // On a virtual engine clock the decoder is waited for: a scripted run sees, at each time of
  // that clock, the picture and the end the movie has there, however slowly the machine decodes.
  // No wait while the next picture is decoded and not yet due; bounded, so a stuck decoder
  // cannot hang the run.
  void SettleOnVirtualClockLocked(std::unique_lock<std::mutex>& lock) {
    if (!IsTestClock() || !thread_.joinable() || quit_ || finished_) return;
    if (!queue_.empty() && slot_pts_[static_cast<size_t>(queue_.front())] > ClockLocked()) return;
    SettleLocked(lock, kVirtualSettleMs);
  }

  // ---- clock (under mu_) ----
  u64 PlayedBytes() {
    u64 played = 0;
    if (voice_) GetSoundMixer().GetPosition(voice_, nullptr, &played);
    return played;
  }

  void StartClockLocked() {
    base_wall_ = TimeGetTime();
    base_bytes_ = PlayedBytes();
    seen_bytes_ = base_bytes_;
    seen_wall_ = base_wall_;
    last_clock_ = from_;
    clock_started_ = true;
  }

  i64 ClockLocked() {
    if (!clock_started_) return from_;  // held at the start until the first picture is ready
    i64 t;
    // A virtual engine clock (scripted runs) leads the pictures even when there is sound, so
    // that a run shows the same pictures at the same times.
    if (voice_ && !IsTestClock()) {
      // The voice's position, smoothed over the steps in which the device takes the mix.
      const u64 played = PlayedBytes();
      const u32 now = TimeGetTime();
      if (played != seen_bytes_) {
        seen_bytes_ = played;
        seen_wall_ = now;
      }
      const i64 since = std::min<i64>(static_cast<u32>(now - seen_wall_), kClockSmoothMs);
      t = from_ + static_cast<i64>(static_cast<double>(seen_bytes_ - base_bytes_) / kBlock / FramesPerMs()) + since;
    } else {
      t = from_ + static_cast<u32>(TimeGetTime() - base_wall_);
    }
    last_clock_ = std::max(last_clock_, t);
    return last_clock_;
  }

  // Pictures whose time has come become current; true when the current one changed.
  bool PromoteLocked(i64 pos) {
    bool changed = false;
    while (!queue_.empty() && slot_pts_[static_cast<size_t>(queue_.front())] <= pos) {
      if (current_ >= 0) free_.push_back(current_);
      current_ = queue_.front();
      queue_.pop_front();
      ++serial_;
      changed = true;
    }
    return changed;
  }

  // ---- the thread ----
  void Run() {
    std::unique_lock lock(mu_);
    while (!quit_) {
      if (restart_pending_) {
        const i64 from = req_from_, to = req_to_;
        const bool seek = first_seek_;
        restart_pending_ = false;
        lock.unlock();
        BeginStretch(from, to, seek);
        lock.lock();
        continue;
      }
      const i64 pos = ClockLocked();
      const bool promoted = PromoteLocked(pos);
      lock.unlock();
      if (promoted && play_.on_frame) play_.on_frame(play_.on_frame_user);
      bool progress = Step(pos);
      if (voice_) KeepSilenceAhead();
      lock.lock();
      if (!restart_pending_) EndOfStretchLocked(pos, &progress);
      if (!preroll_done_ && PrerollDone()) {
        preroll_done_ = true;
        ready_.notify_all();
      }
      caught_up_ = !restart_pending_ && CaughtUp(pos);
      ++iterations_;
      settled_.notify_all();
      if (!progress && !quit_ && !restart_pending_) {
        i64 wait = finished_ ? 20 : 5;
        if (!queue_.empty()) wait = std::clamp<i64>(slot_pts_[static_cast<size_t>(queue_.front())] - pos, 1, wait);
        wake_.wait_for(lock, std::chrono::milliseconds(wait));
      }
    }
  }

  void BeginStretch(i64 from, i64 to, bool seek) {
    if (seek) dec_->Seek(from);
    check_seek_ = seek && from > 0;
    seek_back_ms_ = 1000;
    FreeDecodedPicture(deferred_);
    FreeDecodedPicture(pending_);
    {
      std::lock_guard lock(mu_);
      for (int s : queue_) free_.push_back(s);
      queue_.clear();
    }
    t_from_ = from;
    t_to_ = to;
    pass_offset_ = 0;
    emitted_pts_ = -1000000;
    video_eof_ = !dec_->HasVideo();
    audio_done_ = !voice_;
    video_end_ms_ = from;
    sound_.clear();
    sound_at_ = 0;
    next_sound_abs_ = -1;
    if (voice_) {
      // Whatever the ring holds ahead belongs to the old stretch.
      const u64 played = PlayedBytes();
      WriteSound(played, nullptr, kRingBytes);
      filled_abs_ = played + kRingBytes;
      std::lock_guard lock(mu_);
      sound_end_abs_ = base_bytes_;
    }
  }

  bool Step(i64 pos) {
    bool progress = false;
    if (!video_eof_ || pending_.frame) progress |= VideoStep(pos);
    if (!audio_done_) progress |= SoundStep();
    const bool wanted = (!video_eof_ && dec_->VideoNeedsPackets()) || (!audio_done_ && dec_->AudioNeedsPackets());
    if (wanted && !(video_eof_ && audio_done_) && dec_->QueuedBytes() < kMaxQueuedBytes &&
        dec_->QueuedPackets() < kMaxQueuedPackets) {
      dec_->ReadPacket();
      progress = true;
    }
    // A late picture is shown when nothing newer can be decoded now.
    if (!progress && deferred_.frame) {
      Emit(deferred_);
      progress = true;
    }
    return progress;
  }

  // Converts a picture into a free slot and queues it; false when no slot is free.
  bool Emit(TDecodedPicture& p) {
    int slot;
    {
      std::lock_guard lock(mu_);
      if (free_.empty()) return false;
      slot = free_.back();
      free_.pop_back();
    }
    const bool ok = dec_->Convert(p, slots_[static_cast<size_t>(slot)].data(), play_.stride);
    std::lock_guard lock(mu_);
    emitted_pts_ = p.pts_ms;
    if (ok) {
      slot_pts_[static_cast<size_t>(slot)] = p.pts_ms;
      queue_.push_back(slot);
    } else {
      free_.push_back(slot);
    }
    FreeDecodedPicture(p);
    return true;
  }

  bool VideoStep(i64 pos) {
    if (pending_.frame) return Emit(pending_);
    TDecodedPicture g;
    const int r = dec_->ReceivePicture(&g);
    if (r == 0) return false;
    if (r < 0 || (t_to_ >= 0 && g.pts_ms >= t_to_)) {
      FreeDecodedPicture(g);
      video_eof_ = true;
      if (deferred_.frame && !Emit(deferred_)) FreeDecodedPicture(deferred_);
      return true;
    }
    if (check_seek_) {
      // Some files land after the place asked for (the next key picture): go back further.
      check_seek_ = false;
      if (g.pts_ms > t_from_ + dec_->FrameMs()) {
        FreeDecodedPicture(g);
        const i64 back = std::max<i64>(t_from_ - seek_back_ms_, 0);
        dec_->Seek(back);
        check_seek_ = back > 0;
        seek_back_ms_ *= 2;
        sound_.clear();
        sound_at_ = 0;
        next_sound_abs_ = -1;
        audio_done_ = !voice_;
        return true;
      }
    }
    i64 end = g.pts_ms + dec_->FrameMs();
    if (t_to_ >= 0) end = std::min(end, t_to_);
    g.pts_ms += pass_offset_;
    video_end_ms_ = std::max(video_end_ms_, end + pass_offset_);
    if (g.pts_ms <= pos) {
      // Due already: shown only if no later picture is due too, unless the picture shown is
      // that old already (a decoder that falls behind still shows some pictures).
      if (deferred_.frame && deferred_.pts_ms - emitted_pts_ >= kLateShowMs) Emit(deferred_);
      FreeDecodedPicture(deferred_);
      deferred_ = g;
      return true;
    }
    if (deferred_.frame && !Emit(deferred_)) FreeDecodedPicture(deferred_);
    if (!Emit(g)) pending_ = g;
    return true;
  }

  // ---- sound ----
  // Writes `bytes` from absolute byte `at` of the voice (zeros when data is null).
  void WriteSound(u64 at, const u8* data, u32 bytes) {
    TSoundLock span;
    SoundMixer& m = GetSoundMixer();
    if (bytes == 0 || !m.Lock(voice_, static_cast<u32>(at % kRingBytes), bytes, &span)) return;
    if (data) {
      std::memcpy(span.part1, data, span.bytes1);
      if (span.part2) std::memcpy(span.part2, data + span.bytes1, span.bytes2);
    } else {
      std::memset(span.part1, 0, span.bytes1);
      if (span.part2) std::memset(span.part2, 0, span.bytes2);
    }
    m.Unlock(voice_, span);
  }

  void KeepSilenceAhead() {
    const u64 played = PlayedBytes();
    if (filled_abs_ < played) filled_abs_ = played;
    const u64 want = played + kSilenceAhead;
    if (filled_abs_ < want) {
      WriteSound(filled_abs_, nullptr, static_cast<u32>(want - filled_abs_));
      filled_abs_ = want;
    }
  }

  // Writes what of the pending sound the ring has room for; true when something moved.
  bool WritePendingSound() {
    const u64 played = PlayedBytes();
    const size_t left = sound_.size() - sound_at_;  // samples (two a frame)
    u64 at = sound_abs_;
    size_t skip = 0;
    if (at < played) skip = std::min<size_t>(left, static_cast<size_t>((played - at) / kBlock) * 2);  // too late to be heard
    at += skip / 2 * kBlock;
    const u64 limit = played + kRingBytes - kBlock;
    const size_t room = at >= limit ? 0 : static_cast<size_t>((limit - at) / kBlock) * 2;
    const size_t n = std::min(left - skip, room);
    if (skip == 0 && n == 0) return false;
    WriteSound(at, reinterpret_cast<const u8*>(sound_.data() + sound_at_ + skip), static_cast<u32>(n / 2 * kBlock));
    sound_at_ += skip + n;
    sound_abs_ = at + n / 2 * kBlock;
    filled_abs_ = std::max(filled_abs_, sound_abs_);
    if (sound_at_ >= sound_.size()) {
      sound_.clear();
      sound_at_ = 0;
    }
    return true;
  }

  bool SoundStep() {
    if (sound_at_ < sound_.size()) return WritePendingSound();
    std::vector<i16> s;
    i64 pts = 0;
    const int r = dec_->ReceiveSound(&s, &pts);
    if (r == 0) return false;
    if (r < 0 || (t_to_ >= 0 && pts >= t_to_)) {
      audio_done_ = true;
      return true;
    }
    size_t frames = s.size() / 2;
    if (t_to_ >= 0) frames = std::min<size_t>(frames, static_cast<size_t>(std::llround((t_to_ - pts) * FramesPerMs())));
    size_t first = 0;
    if (next_sound_abs_ < 0) {
      // The first sound of a stretch goes where its time falls; what lies before the start
      // is not heard.
      i64 base;
      {
        std::lock_guard lock(mu_);
        base = static_cast<i64>(base_bytes_);
      }
      const i64 offset = std::llround((pts + pass_offset_ - t_from_) * FramesPerMs());
      if (offset + static_cast<i64>(frames) <= 0) return true;
      if (offset < 0) first = static_cast<size_t>(-offset);
      next_sound_abs_ = base + std::max<i64>(offset, 0) * kBlock;
    }
    if (play_.gain < 1.0) {
      for (size_t i = first * 2; i < frames * 2; ++i) s[i] = static_cast<i16>(std::lrint(s[i] * play_.gain));
    }
    s.resize(frames * 2);
    sound_ = std::move(s);
    sound_at_ = first * 2;
    sound_abs_ = static_cast<u64>(next_sound_abs_);
    next_sound_abs_ += static_cast<i64>((frames - first) * kBlock);
    {
      std::lock_guard lock(mu_);
      sound_end_abs_ = static_cast<u64>(next_sound_abs_);
    }
    WritePendingSound();
    return true;
  }

  // ---- the end of a stretch (under mu_) ----
  i64 SoundEndMsLocked() const {
    if (!voice_ || sound_end_abs_ <= base_bytes_) return 0;
    return from_ + static_cast<i64>(static_cast<double>(sound_end_abs_ - base_bytes_) / kBlock / FramesPerMs());
  }

  void EndOfStretchLocked(i64 pos, bool* progress) {
    const bool pictures_done = video_eof_ && !pending_.frame && !deferred_.frame;
    // The sound is heard at the device's pace, which a virtual engine clock does not wait for.
    const bool sound_done = (audio_done_ && sound_at_ >= sound_.size()) || IsTestClock();
    if (!pictures_done || !sound_done) return;
    const i64 end = std::max(video_end_ms_, SoundEndMsLocked());
    if (play_.repeat && end > t_from_ + pass_offset_) {
      // The next pass follows on the same clock.
      pass_offset_ = end - t_from_;
      mu_.unlock();
      dec_->Seek(t_from_);
      mu_.lock();
      video_eof_ = !dec_->HasVideo();
      audio_done_ = !voice_;
      *progress = true;
      return;
    }
    end_ms_ = end;
    if (pos >= end) finished_ = true;
  }

  bool PrerollDone() const {
    const bool picture = !dec_->HasVideo() || video_eof_ || current_ >= 0 || !queue_.empty() || deferred_.frame;
    const bool sound = audio_done_ || sound_at_ < sound_.size() || next_sound_abs_ >= 0;
    return picture && sound;
  }

  bool CaughtUp(i64 pos) const {
    if (!dec_->HasVideo()) return true;
    if (deferred_.frame) return false;
    if (pending_.frame) return true;
    if (!queue_.empty()) return slot_pts_[static_cast<size_t>(queue_.front())] > pos;
    return video_eof_;
  }

  std::unique_ptr<FfmpegMovieDecoder> dec_;
  const TMovieInfo info_;
  TMoviePlay play_;
  SoundBufferId voice_ = 0;
  std::thread thread_;

  // Shared with the thread, under mu_.
  std::mutex mu_;
  std::condition_variable wake_, settled_, ready_;
  bool quit_ = false;
  bool restart_pending_ = false, first_seek_ = false;
  i64 req_from_ = 0, req_to_ = -1;
  i64 from_ = 0, to_ = -1;
  u32 base_wall_ = 0;
  u64 base_bytes_ = 0, seen_bytes_ = 0;
  u32 seen_wall_ = 0;
  i64 last_clock_ = 0;
  bool clock_started_ = false;
  std::vector<std::vector<u8>> slots_;
  std::vector<i64> slot_pts_;
  std::deque<int> queue_;
  std::vector<int> free_;
  int current_ = -1;
  u64 serial_ = 0;
  bool finished_ = false;
  i64 end_ms_ = 0;
  bool preroll_done_ = false;
  bool caught_up_ = false;
  u64 iterations_ = 0;
  u64 sound_end_abs_ = 0;

  // The thread's own.
  TDecodedPicture deferred_, pending_;
  i64 t_from_ = 0, t_to_ = -1;
  i64 pass_offset_ = 0;
  i64 emitted_pts_ = -1000000;  // the newest picture converted
  bool check_seek_ = false;  // the first picture after a seek tells whether it landed too late
  i64 seek_back_ms_ = 1000;
  bool video_eof_ = false, audio_done_ = false;
  i64 video_end_ms_ = 0;
  std::vector<i16> sound_;
  size_t sound_at_ = 0;
  u64 sound_abs_ = 0;
  i64 next_sound_abs_ = -1;
  u64 filled_abs_ = 0;
};

class FfmpegBackend : public MovieBackend {
 public:
  std::unique_ptr<MoviePlayer> OpenMovie(const std::string& host_path, std::string* error) override {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    auto d = std::make_unique<FfmpegMovieDecoder>();
    if (!d->Open(host_path, error)) return nullptr;
    return std::make_unique<FfmpegPlayer>(std::move(d));
  }
};

}  // namespace

MovieBackend* GetFfmpegMovieBackend() {
  static FfmpegBackend* b = new FfmpegBackend;
  return b;
}

}  // namespace quenor
