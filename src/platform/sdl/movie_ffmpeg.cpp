// The FFmpeg decoder of the movie player: a plain file opened with the file protocol alone, the
// first decodable video and audio streams, packet queues per stream, pictures converted to
// B,G,R rows with swscale and sound resampled to 44,100 Hz 16-bit stereo with swresample.
#include "platform/sdl/movie_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/sound.h"

namespace quenor {
namespace {

// Packets wait in one queue per stream until the matching decoder takes them, and queued_bytes_
// counts both queues together. The caller alternates ReadPacket with ReceivePicture and
// ReceiveSound, which answer 0 when their queue has run dry before the end of the file. Open has
// to succeed before the rest is used. Times leave as milliseconds from the file's start, and a
// running estimate serves frames without a time stamp. Seek resets queues, decoders, end flags and
// estimates together, so nothing from the old place leaks into the new one.
std::string ErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The caller owns the context returned. Null comes with a reason only when avcodec_open2 fails;
// the earlier exits leave *error as it was, and Open then uses its general message.
AVCodecContext* OpenDecoder(AVFormatContext* fmt, int index, std::string* error) {
  const AVCodecParameters* par = fmt->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (avcodec_parameters_to_context(c, par) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  c->thread_count = 0;  // as many as the machine has
  c->pkt_timebase = fmt->streams[index]->time_base;
  if (const int r = avcodec_open2(c, codec, nullptr); r < 0) {
    if (error) *error = std::string("cannot open the ") + codec->name + " decoder: " + ErrorText(r);
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

}  // namespace

void FreeDecodedPicture(TDecodedPicture& p) {
  if (p.frame) av_frame_free(&p.frame);
  p.frame = nullptr;
}

FfmpegMovieDecoder::~FfmpegMovieDecoder() {
  // The queues hold raw pointers, so the deques' own destructors would not free the packets.
  ClearQueues();
  if (audio_frame_) av_frame_free(&audio_frame_);
  if (sws_) sws_freeContext(sws_);
  if (swr_) swr_free(&swr_);
  av_channel_layout_uninit(&swr_layout_);
  if (video_) avcodec_free_context(&video_);
  if (audio_) avcodec_free_context(&audio_);
  if (fmt_) avformat_close_input(&fmt_);
}

bool FfmpegMovieDecoder::Open(const std::string& host_path, std::string* error) {
  // The file protocol alone: a name is never taken as an address, and no file can make the
  // demuxer fetch anything from elsewhere.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + host_path;
  int r = avformat_open_input(&fmt_, url.c_str(), nullptr, &opts);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and on
  // failure alike.
  av_dict_free(&opts);
  if (r < 0) {
    if (error) *error = "cannot open: " + ErrorText(r);
    fmt_ = nullptr;
    return false;
  }
  // A false return from here on leaves fmt_ open; the destructor closes it.
  if ((r = avformat_find_stream_info(fmt_, nullptr)) < 0) {
    if (error) *error = "no stream information: " + ErrorText(r);
    return false;
  }
  std::string why;
  video_index_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video_index_ >= 0) {
    const AVCodecParameters* par = fmt_->streams[video_index_]->codecpar;
    // Sized before anything is made for it.
    if (!MovieSizeAllowed(par->width, par->height) || av_image_check_size(par->width, par->height, 0, nullptr) < 0) {
      if (error) *error = "picture of " + std::to_string(par->width) + "x" + std::to_string(par->height) + " is beyond the limits";
      return false;
    }
    video_ = OpenDecoder(fmt_, video_index_, &why);
    // A picture stream that cannot be decoded does not fail the open. With the index at -1 its
    // packets match no queue, and the sound can still play alone.
    if (!video_) video_index_ = -1;
  }
  audio_index_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio_index_ >= 0) {
    audio_ = OpenDecoder(fmt_, audio_index_, &why);
    if (!audio_ || audio_->sample_rate <= 0 || audio_->ch_layout.nb_channels <= 0) {
      if (audio_) avcodec_free_context(&audio_);
      audio_index_ = -1;
    }
  }
  if (!video_ && !audio_) {
    if (error) *error = why.empty() ? "no stream that can be decoded" : why;
    return false;
  }
  // In microseconds. ToMs subtracts it and Seek adds it back.
  start_us_ = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0;
  if (video_) {
    info_.width = video_->width;
    info_.height = video_->height;
    const AVStream* st = fmt_->streams[video_index_];
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // Rounded to the nearest millisecond: 25/1 gives 40, 30000/1001 gives 33. At least 1, so that
    // estimated times still advance at extreme rates.
    if (rate.num > 0 && rate.den > 0) frame_ms_ = std::max<i64>(1, av_rescale(1000, rate.den, rate.num));
  }
  info_.has_audio = audio_ != nullptr;
  info_.duration_ms = fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0 ? fmt_->duration / 1000 : -1;
  audio_frame_ = av_frame_alloc();
  return audio_frame_ != nullptr;
}

void FfmpegMovieDecoder::DisableAudio() {
  if (!audio_) return;
  for (AVPacket* p : audio_packets_) {
    // Subtracted packet by packet, since the video packets still queued stay in the count.
    queued_bytes_ -= static_cast<size_t>(p->size);
    av_packet_free(&p);
  }
  audio_packets_.clear();
  avcodec_free_context(&audio_);
  audio_index_ = -1;
  info_.has_audio = false;
}

// True also for a packet of a stream that is not played, which is dropped; it does not promise
// that a queue has grown.
bool FfmpegMovieDecoder::ReadPacket() {
  if (eof_) return false;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt || av_read_frame(fmt_, pkt) < 0) {
    av_packet_free(&pkt);
    eof_ = true;
    return false;
  }
  std::deque<AVPacket*>* q = pkt->stream_index == video_index_   ? &video_packets_
                             : pkt->stream_index == audio_index_ ? &audio_packets_
                                                                 : nullptr;
  if (!q) {
    av_packet_free(&pkt);
    return true;
  }
  queued_bytes_ += static_cast<size_t>(pkt->size);
  q->push_back(pkt);
  return true;
}

// Asks the decoder for a frame first and feeds it one packet only when it has none, until a frame
// comes out (1), the queue is empty with more of the file to read (0), or the decoder ends or
// fails (-1).
int FfmpegMovieDecoder::Receive(AVCodecContext* dec, std::deque<AVPacket*>& queue, bool& flushed, AVFrame* frame) {
  for (;;) {
    const int r = avcodec_receive_frame(dec, frame);
    if (r == 0) return 1;
    if (r != AVERROR(EAGAIN)) return -1;  // the end, or a decoder that cannot go on
    if (!queue.empty()) {
      AVPacket* pkt = queue.front();
      const int s = avcodec_send_packet(dec, pkt);
      // The decoder takes no input until a frame is fetched, so the packet stays at the front of
      // the queue for another try.
      if (s == AVERROR(EAGAIN)) continue;
      // Damaged data is skipped: the next packet may decode.
      queue.pop_front();
      queued_bytes_ -= static_cast<size_t>(pkt->size);
      av_packet_free(&pkt);
      continue;
    }
    if (eof_ && !flushed) {
      // A null packet starts draining: the decoder gives out the frames it still holds, then
      // reports its end.
      avcodec_send_packet(dec, nullptr);
      flushed = true;
      continue;
    }
    return 0;
  }
}

i64 FfmpegMovieDecoder::ToMs(i64 ts, int stream) const {
  // With a time base of 1/90000 and a start of 500,000 us, stamp 180000 is 2,000,000 us and
  // becomes 1500 ms.
  const i64 us = av_rescale_q(ts, fmt_->streams[stream]->time_base, AVRational{1, 1000000});
  return (us - start_us_) / 1000;
}

int FfmpegMovieDecoder::ReceivePicture(TDecodedPicture* out) {
  if (!video_) return -1;
  AVFrame* f = av_frame_alloc();
  if (!f) return -1;
  const int r = Receive(video_, video_packets_, video_flushed_, f);
  if (r != 1) {
    av_frame_free(&f);
    return r;
  }
  const i64 ts = f->best_effort_timestamp;
  out->pts_ms = ts != AV_NOPTS_VALUE ? ToMs(ts, video_index_) : next_video_ms_;
  next_video_ms_ = out->pts_ms + frame_ms_;
  // Ownership passes to the caller, who releases it with FreeDecodedPicture.
  out->frame = f;
  return 1;
}

bool FfmpegMovieDecoder::Convert(const TDecodedPicture& p, u8* dst, i32 stride) {
  const AVFrame* f = p.frame;
  if (!f || f->width <= 0 || f->height <= 0 || stride < info_.width * 3) return false;
  // The context is reused while size and format stay the same and replaced when they change, so a
  // stream that changes size midway still fills the movie's fixed size.
  sws_ = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), info_.width, info_.height,
                              AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  u8* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  return sws_scale(sws_, f->data, f->linesize, 0, f->height, planes, strides) == info_.height;
}

int FfmpegMovieDecoder::ReceiveSound(std::vector<i16>* samples, i64* pts_ms) {
  if (!audio_) return -1;
  const int r = Receive(audio_, audio_packets_, audio_flushed_, audio_frame_);
  if (r != 1) return r;
  AVFrame* f = audio_frame_;
  samples->clear();
  // The resampler follows the decoder's format (which a stream may change on the way).
  if (!swr_ || f->sample_rate != swr_rate_ || f->format != swr_format_ || av_channel_layout_compare(&f->ch_layout, &swr_layout_) != 0) {
    if (swr_) swr_free(&swr_);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    const bool failed = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(kMixRate), &f->ch_layout,
                                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0;
    // Mono sound is heard at its full level on both sides, as the mixer plays mono buffers.
    static const double kMonoToBoth[2] = {1.0, 1.0};
    // The matrix has to be set between allocation and swr_init.
    if (!failed && f->ch_layout.nb_channels == 1) swr_set_matrix(swr_, kMonoToBoth, 1);
    if (failed || swr_init(swr_) < 0) {
      if (swr_) swr_free(&swr_);
      av_frame_unref(f);
      return 1;  // this part stays silent
    }
    swr_rate_ = f->sample_rate;
    swr_format_ = f->format;
    av_channel_layout_uninit(&swr_layout_);
    av_channel_layout_copy(&swr_layout_, &f->ch_layout);
  }
  // An upper bound that includes samples the resampler still holds; the vector is cut to the real
  // count afterwards.
  const int room = swr_get_out_samples(swr_, f->nb_samples);
  if (room > 0) {
    samples->resize(static_cast<size_t>(room) * 2);
    u8* out[1] = {reinterpret_cast<u8*>(samples->data())};
    const int n = swr_convert(swr_, out, room, const_cast<const u8**>(f->extended_data), f->nb_samples);
    samples->resize(n > 0 ? static_cast<size_t>(n) * 2 : 0);
  }
  const i64 ts = f->best_effort_timestamp;
  *pts_ms = ts != AV_NOPTS_VALUE ? ToMs(ts, audio_index_) : next_audio_ms_;
  // Two values make one stereo frame: 2048 values are 1024 frames, so the estimate moves on by 23
  // ms.
  next_audio_ms_ = *pts_ms + static_cast<i64>(samples->size() / 2) * 1000 / kMixRate;
  av_frame_unref(f);
  return 1;
}

void FfmpegMovieDecoder::ClearQueues() {
  for (auto* q : {&video_packets_, &audio_packets_}) {
    // Only the loop's copy of the pointer is nulled, so the queue must be cleared right after.
    for (AVPacket* p : *q) av_packet_free(&p);
    q->clear();
  }
  queued_bytes_ = 0;
}

bool FfmpegMovieDecoder::Seek(i64 ms) {
  ClearQueues();
  const i64 target = start_us_ + std::max<i64>(ms, 0) * 1000;
  int r = av_seek_frame(fmt_, -1, target, AVSEEK_FLAG_BACKWARD);
  if (r < 0 && fmt_->pb) {
    // A file without a seek index can still start again from its first byte.
    r = avio_seek(fmt_->pb, 0, SEEK_SET) < 0 ? -1 : avformat_flush(fmt_);
  }
  // Flushing drops frames from the old place and lets a drained decoder take packets again.
  if (video_) avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  // Drops the samples held from before the jump; ReceiveSound sets up a new resampler when it
  // finds none.
  if (swr_) swr_free(&swr_);
  eof_ = false;
  video_flushed_ = audio_flushed_ = false;
  next_video_ms_ = next_audio_ms_ = ms;
  return r >= 0;
}

}  // namespace quenor
