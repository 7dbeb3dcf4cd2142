// The FFmpeg side of the movie player: one file's demuxer with a packet queue per stream, its
// video decoder with the conversion to B,G,R rows and its audio decoder with the resampling to
// the mixer's 44,100 Hz 16-bit stereo. Used from one thread at a time.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/movie.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace quenor {

// One decoded picture, not yet converted (its frame is the decoder's to reuse).
struct TDecodedPicture {
  AVFrame* frame = nullptr;  // owned; null: none
  i64 pts_ms = 0;
};
void FreeDecodedPicture(TDecodedPicture& p);

class FfmpegMovieDecoder {
 public:
  FfmpegMovieDecoder() = default;
  FfmpegMovieDecoder(const FfmpegMovieDecoder&) = delete;
  FfmpegMovieDecoder& operator=(const FfmpegMovieDecoder&) = delete;
  ~FfmpegMovieDecoder();

  // Opens a host path as a plain file (no other protocol), finds the first video and audio
  // streams that can be decoded and checks the picture's size. False with the reason.
  bool Open(const std::string& host_path, std::string* error);
  const TMovieInfo& Info() const { return info_; }
  bool HasVideo() const { return video_ != nullptr; }
  bool HasAudio() const { return audio_ != nullptr; }
  // The sound is left out: its packets are dropped and nothing is decoded.
  void DisableAudio();
  // Time of one picture (from the stream's frame rate; 40 ms when unknown).
  i64 FrameMs() const { return frame_ms_; }

  // Reads one packet into its stream's queue; false at the end of the file or on an error
  // (then the decoders are drained).
  bool ReadPacket();
  bool AtEndOfFile() const { return eof_; }
  size_t QueuedBytes() const { return queued_bytes_; }
  size_t QueuedPackets() const { return video_packets_.size() + audio_packets_.size(); }
  bool VideoNeedsPackets() const { return video_ && video_packets_.empty() && !eof_; }
  bool AudioNeedsPackets() const { return audio_ && audio_packets_.empty() && !eof_; }

  // The next picture: 1 with *out filled, 0 when more packets are needed, -1 at the end.
  int ReceivePicture(TDecodedPicture* out);
  // Converts a picture to B,G,R rows of `stride` bytes at the movie's size.
  bool Convert(const TDecodedPicture& p, u8* dst, i32 stride);
  // The next sound: 1 with interleaved stereo samples at 44,100 Hz and the time of the first,
  // 0 when more packets are needed, -1 at the end.
  int ReceiveSound(std::vector<i16>* samples, i64* pts_ms);

  // Goes back to `ms` (the key frame at or before it): queues and decoders are emptied.
  bool Seek(i64 ms);

 private:
  int Receive(AVCodecContext* dec, std::deque<AVPacket*>& queue, bool& flushed, AVFrame* frame);
  i64 ToMs(i64 ts, int stream) const;
  void ClearQueues();

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int video_index_ = -1, audio_index_ = -1;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  int swr_rate_ = 0, swr_format_ = -1;  // the input the resampler is set up for
  AVChannelLayout swr_layout_{};
  AVFrame* audio_frame_ = nullptr;
  std::deque<AVPacket*> video_packets_, audio_packets_;
  size_t queued_bytes_ = 0;
  bool eof_ = false;
  bool video_flushed_ = false, audio_flushed_ = false;  // the end was sent to the decoder
  i64 start_us_ = 0;   // the file's first time stamp
  i64 frame_ms_ = 40;
  i64 next_video_ms_ = 0;  // for pictures without a time stamp
  i64 next_audio_ms_ = 0;
  TMovieInfo info_;
};

}  // namespace quenor
