// Engine random generator and atoi-compatible integer parsing.
#include "platform/crt.h"

#include <climits>

namespace quenor {
namespace {
// Holds the state of one linear congruential generator and, separately, a saturating decimal
// parser.
u32 g_rand_state = 1;
}

void EngineSrand(u32 seed) { g_rand_state = seed; }

int EngineRand() {
  // From seed 1 the state becomes 214013 + 2531011 = 2745024, and 2745024 >> 16 gives 41.
  g_rand_state = g_rand_state * 214013u + 2531011u;
  return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

i32 ParseIntLikeAtoi(const char* s, const char** end) {
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  const char* digits = p;
  i64 v = 0;
  bool saturated = false;
  while (*p >= '0' && *p <= '9') {
    if (!saturated) {
      v = v * 10 + (*p - '0');
      // One past INT_MAX is let through so that -2147483648 parses exactly; after saturation `v`
      // stops growing but digits are still consumed.
      if (v > static_cast<i64>(INT_MAX) + 1) saturated = true;
    }
    ++p;
  }
  if (end) *end = (p == digits) ? s : p;
  if (p == digits) return 0;
  if (neg) {
    v = -v;
    if (saturated || v < INT_MIN) return INT_MIN;
    return static_cast<i32>(v);
  }
  if (saturated || v > INT_MAX) return INT_MAX;
  return static_cast<i32>(v);
}

}  // namespace quenor
