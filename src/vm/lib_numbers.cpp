// Numbers, random values and clock reads for scripts: rand_int, rand_float, get_time,
// time_progress, max, min, abs, and the trigonometry in degrees.
#include <cmath>

#include "platform/crt.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

using namespace lib;

i32 SysRandInt(i32 argc, bool) {
  const i32 n = ArgInt(argc, 1, 0);
  if (n == 0) {
    ReportScriptError(SJ("乱数の種に０が指定されました。"));
    return PushInt(0);
  }
  // The remainder of a value that is never negative: 0 to |n| - 1 for either sign of n.
  return PushInt(EngineRand() % n);
}

i32 SysRandFloat(i32, bool) {
  int r;
  do {
    r = EngineRand();
  } while (r == kEngineRandMax);
  return PushFloat(static_cast<float>(r / 32767.0));
}

i32 SysGetTime(i32, bool) { return PushInt(GetScriptTime()); }

i32 SysTimeProgress(i32 argc, bool) {
  const i32 start = ArgInt(argc, 1, 0);
  const i32 duration = ArgInt(argc, 2, 0);
  const i32 value = ArgInt(argc, 3, 0);
  if (duration <= 0) return PushInt(value);
  // The distance on the wrapping 32-bit clock, taken without sign.
  const i32 diff = static_cast<i32>(static_cast<u32>(GetScriptTime()) - static_cast<u32>(start));
  const u32 elapsed = diff < 0 ? 0u - static_cast<u32>(diff) : static_cast<u32>(diff);
  const u32 part = elapsed < static_cast<u32>(duration) ? elapsed : static_cast<u32>(duration);
  // 32-bit arithmetic, the product first (it wraps as the engine's did).
  const i32 product = static_cast<i32>(static_cast<u32>(value) * part);
  return PushInt(product / duration);
}

template <bool kMax>
i32 SysExtreme(i32 argc, bool) {
  if (argc < 1) return PushInt(0);
  i32 best = ArgInt(argc, 1, 0);
  for (i32 k = 2; k <= argc; ++k) {
    const i32 v = ArgInt(argc, k, 0);
    if (kMax ? v > best : v < best) best = v;
  }
  return PushInt(best);
}

i32 SysAbs(i32 argc, bool) {
  const i32 x = ArgInt(argc, 1, 0);
  // Negated as unsigned: the smallest int stays itself.
  return PushInt(x < 0 ? static_cast<i32>(0u - static_cast<u32>(x)) : x);
}

// The engine's degree factor: pi written to ten decimals, over 180 (not the exact pi / 180).
constexpr double kDegree = 3.1415926535 / 180;

template <long double (*kFn)(long double)>
i32 SysTrig(i32 argc, bool) {
  const long double radians = static_cast<long double>(ArgFloat(argc, 1, 0.0f)) * kDegree;
  return PushFloat(static_cast<float>(kFn(radians)));
}

long double Sin(long double x) { return sinl(x); }
long double Cos(long double x) { return cosl(x); }
long double Tan(long double x) { return tanl(x); }

}  // namespace

void RegisterNumberSyscalls() {
  const TLibEntry entries[] = {
      {"rand_int", SysRandInt},
      {"rand_float", SysRandFloat},
      {"get_time", SysGetTime},
      {"time_progress", SysTimeProgress},
      {"max", SysExtreme<true>},
      {"min", SysExtreme<false>},
      {"abs", SysAbs},
      {"sin_deg", SysTrig<Sin>},
      {"cos_deg", SysTrig<Cos>},
      {"tan_deg", SysTrig<Tan>},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
