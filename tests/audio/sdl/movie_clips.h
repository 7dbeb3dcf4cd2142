// Movie clips made at test time with the ffmpeg program: test pictures whose upper half has a
// colour that encodes the picture's index, in several codecs, and a tone.
#pragma once
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/types.h"

namespace quenor::movietest {

struct ClipKind {
  const char* name;
  const char* ext;
  const char* codec;  // ffmpeg's video options
};
// MPEG-1 with B-pictures, Motion JPEG in AVI, Windows Media Video 8 in ASF.
inline const ClipKind kClipKinds[] = {
    {"mpeg1", "mpg", "-c:v mpeg1video -q:v 2 -g 12 -bf 2"},
    {"mjpeg", "avi", "-c:v mjpeg -q:v 2"},
    {"wmv2", "wmv", "-c:v wmv2 -q:v 2 -g 12"},
};

// 25 pictures a second; picture n has red 16 + 32 (n mod 8) and green 16 + 32 (n / 8 mod 8)
// over the upper half, the test pattern below.
inline std::string IndexedSource(int w, int h, double seconds) {
  return "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=25:duration=" + std::to_string(seconds) +
         ",format=rgb24,geq=r='if(lt(Y\\,H/2)\\,16+32*mod(N\\,8)\\,r(X\\,Y))'"
         ":g='if(lt(Y\\,H/2)\\,16+32*mod(trunc(N/8)\\,8)\\,g(X\\,Y))'"
         ":b='if(lt(Y\\,H/2)\\,128\\,b(X\\,Y))'";
}

// Runs ffmpeg with `inputs` (its -f lavfi -i options) and `options` into `out`.
inline bool RunFfmpeg(const std::string& inputs, const std::string& options, const std::filesystem::path& out) {
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + inputs + " " + options + " '" + out.string() + "'";
  return std::system(cmd.c_str()) == 0;
}
inline bool MakeIndexedClip(const std::filesystem::path& out, const ClipKind& kind, int w = 96, int h = 64, double seconds = 2) {
  return RunFfmpeg("-f lavfi -i \"" + IndexedSource(w, h, seconds) + "\"", kind.codec, out);
}
// One second of a 1 kHz tone of amplitude `amp` (of full scale) at `rate` Hz over `channels`,
// as 16-bit PCM beside Motion JPEG pictures in AVI.
inline bool MakeToneClip(const std::filesystem::path& out, double amp, int rate, int channels) {
  const std::string one = std::to_string(amp) + "*sin(2*PI*1000*t)";
  const std::string tone = "aevalsrc=" + (channels == 2 ? one + "|" + one : one) + ":s=" + std::to_string(rate) + ":d=1";
  return RunFfmpeg("-f lavfi -i \"" + IndexedSource(32, 32, 1) + "\" -f lavfi -i \"" + tone + "\"",
                   "-c:v mjpeg -q:v 4 -c:a pcm_s16le", out);
}

// The index a picture's upper half encodes (B,G,R bytes at `px`), -1 when it encodes none.
inline i64 IndexOfColour(const u8* px) {
  const int r = px[2], g = px[1];
  const long lo = std::lround((r - 16) / 32.0), hi = std::lround((g - 16) / 32.0);
  if (lo < 0 || lo > 7 || hi < 0 || hi > 7 || std::abs(r - (16 + 32 * lo)) > 8 || std::abs(g - (16 + 32 * hi)) > 8) return -1;
  return lo + 8 * hi;
}

}  // namespace quenor::movietest
