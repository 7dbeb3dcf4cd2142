// Fast-voice time compression: every other pitch period of a voice is dropped.
#include "audio/stream.h"

namespace quenor {

// Shortens a voice by walking it in pairs of estimated pitch periods, skipping the first of each
// pair and copying the second, until fewer than 512 samples remain.
constexpr size_t kVoiceWindow = 512;

size_t FindVoicePeriod(const i16* w) {
  int best = -1;
  size_t at = 0;
  // i stops at 510 so that w[i + 1] stays inside the window; the result lies within 256..511.
  for (size_t i = 256; i <= 510; ++i) {
    if (w[i] >= 0 && w[i + 1] < 0) {
      const int fall = w[i] - w[i + 1];
      if (fall > best) {
        best = fall;
        at = i;
      }
    }
  }
  return best >= 0 ? at + 1 : 256;
}

void CompressFastVoice(const i16* samples, size_t count, std::vector<i16>* out) {
  out->clear();
  size_t cursor = 0;
  while (count - cursor >= kVoiceWindow) {
    cursor += FindVoicePeriod(samples + cursor);  // dropped
    if (count - cursor < kVoiceWindow) break;
    const size_t keep = FindVoicePeriod(samples + cursor);
    out->insert(out->end(), samples + cursor, samples + cursor + keep);
    cursor += keep;
  }
}

}  // namespace quenor
