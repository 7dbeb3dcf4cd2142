// The MS ADPCM block decoder: 7-byte channel headers, then nibbles predicted from two samples.
#include <algorithm>

#include "audio/sources.h"

namespace quenor {
namespace {

// Decodes blocks one after another into interleaved 16-bit samples. Each block reloads the channel
// state from its header, so prediction does not carry over from the block before; Decode then
// updates that state with every nibble. kAdaptation is indexed by the raw nibble and scales the
// step in 256ths.
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};

struct Channel {
  int coef1 = 0, coef2 = 0;
  int delta = 0;
  int sample1 = 0, sample2 = 0;
};

inline i16 S16(const u8* p) { return static_cast<i16>(static_cast<u16>(p[0] | (p[1] << 8))); }

inline void Put(u8*& out, int s) {
  *out++ = static_cast<u8>(s);
  *out++ = static_cast<u8>(s >> 8);
}

inline int Decode(Channel& c, int nibble) {
  const int signed_nibble = nibble >= 8 ? nibble - 16 : nibble;
  // With samples 100 and 50, coefficients 256 and 0, delta 16 and nibble 15 (-1), this gives 100 -
  // 16 = 84.
  int predicted = ((c.sample1 * c.coef1 + c.sample2 * c.coef2) >> 8) + signed_nibble * c.delta;
  predicted = std::clamp(predicted, -32768, 32767);
  c.sample2 = c.sample1;
  c.sample1 = predicted;
  c.delta = static_cast<i16>((kAdaptation[nibble] * c.delta) >> 8);
  // 230 x 16 >> 8 is 14, so without this floor the step could shrink to 0 and stay there.
  if (c.delta < 16) c.delta = 16;
  return predicted;
}

}  // namespace

u32 DecodeMsAdpcm(const TWaveFormat& format, const u8* data, u32 bytes, u8* out) {
  const u32 channels = format.channels & 0xFF;
  const u32 coefs = static_cast<u32>(format.coefficients.size() / 2);
  if (channels < 1 || channels > 2 || coefs == 0) return 0;
  const u32 header = 7 * channels;
  u8* const begin = out;
  u32 pos = 0;
  while (pos + header <= bytes) {
    Channel ch[2];
    const u8* h = data + pos;
    for (u32 c = 0; c < channels; ++c) {
      const u32 predictor = h[c];
      // A bad index fails the whole input, blocks already decoded included.
      if (predictor >= coefs) return 0;
      ch[c].coef1 = format.coefficients[2 * predictor];
      ch[c].coef2 = format.coefficients[2 * predictor + 1];
      // In a stereo header the predictors start at 0, the deltas at 2, the newer samples at 6 and
      // the older ones at 10.
      ch[c].delta = S16(h + channels + 2 * c);
      ch[c].sample1 = S16(h + 3 * channels + 2 * c);
      ch[c].sample2 = S16(h + 5 * channels + 2 * c);
    }
    pos += header;
    for (u32 c = 0; c < channels; ++c) Put(out, ch[c].sample2);
    for (u32 c = 0; c < channels; ++c) Put(out, ch[c].sample1);
    // The nibbles: high nibble first; a frame cut short by the end of the input is dropped.
    bool high = true;
    u8 byte = 0;
    for (u32 frame = 2; frame < format.samples_per_block; ++frame) {
      u8* frame_start = out;
      for (u32 c = 0; c < channels; ++c) {
        if (high) {
          // Counting only up to frame_start leaves out a first channel's sample whose partner is
          // missing.
          if (pos >= bytes) return static_cast<u32>(frame_start - begin);
          byte = data[pos++];
        }
        const int nibble = high ? byte >> 4 : byte & 0x0F;
        high = !high;
        Put(out, Decode(ch[c], nibble));
      }
    }
  }
  return static_cast<u32>(out - begin);
}

}  // namespace quenor
