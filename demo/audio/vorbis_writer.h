// Encodes interleaved stereo samples (-1..1) as an Ogg Vorbis file in memory with libvorbisenc
// (the demo's sounds and the audio benchmark's input).
#pragma once
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <vector>

namespace quenor::soundgen {

// Empty when the encoder refuses the rate or quality.
inline std::vector<unsigned char> EncodeVorbisStereo(const std::vector<float>& s, int rate, float quality, int serial) {
  std::vector<unsigned char> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, rate, quality) != 0) {
    // Only vi is set up by now, so it alone is cleared; the empty vector tells the caller of the
    // failure.
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_page og;
  // Pageout yields a page only once enough data has gathered; flush also forces out a part-filled
  // one.
  auto pages = [&](bool flush) {
    while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  // Vorbis in Ogg needs the audio to begin on a fresh page, so the headers are flushed first.
  pages(true);
  const size_t frames = s.size() / 2;
  for (size_t at = 0;; at += 1024) {
    // 2,500 frames go in as 1,024, 1,024, 452 and then 0.
    const size_t n = at < frames ? std::min<size_t>(1024, frames - at) : 0;
    float** buf = vorbis_analysis_buffer(&vd, 1024);
    for (size_t i = 0; i < n; ++i) {
      buf[0][i] = s[2 * (at + i)];
      buf[1][i] = s[2 * (at + i) + 1];
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0 marks the end
    ogg_packet op;
    // A write may complete no block or several, so the ready ones are drained before the next
    // write.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        pages(false);
      }
    }
    // Leaving only after the drain keeps the packets that the end mark released.
    if (n == 0) break;
  }
  pages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  // vd points to vi, so vi is cleared after it.
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace quenor::soundgen
