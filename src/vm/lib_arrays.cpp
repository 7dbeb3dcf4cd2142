// Arrays for scripts: new arrays of 1 to 3 dimensions, the 1 x 1 x 1 defaults, and copies.
#include <cstring>

#include "platform/sjis.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

using namespace lib;

i32 PushArray(i16 type, TArrayObj* a) {
  TValue v{};
  v.type = type;
  v.kind = kKindLocal;
  v.payload.a = a;
  StackPushValue(v);
  return 0;
}

// The dimensions outermost first, the last argument innermost: n is 1 x 1 x n, (a, b) is
// 1 x a x b, (a, b, c) is a x b x c. Arguments after the third are not read.
template <i16 kType>
i32 SysNewArray(i32 argc, bool) {
  i32 d[3] = {1, 1, 1};
  const i32 n = argc < 1 ? 0 : argc > 3 ? 3 : argc;
  for (i32 k = 0; k < n; ++k) d[3 - n + k] = ArgInt(argc, k + 1, 0);
  if (d[0] < 1 || d[1] < 1 || d[2] < 1) {
    // Every array type refuses a dimension below 1 (no array of no elements, nothing
    // allocated for a negative one): the script gets a 1 x 1 x 1 array.
    ReportScriptError(SJ("配列数は1以上を指定してください。"));
    return PushArray(kType, NewArray(kType, 1, 1, 1));
  }
  if (!ArrayDimsValid(d[0], d[1], d[2])) {
    ReportScriptError(SJ("配列が大きすぎます。(%d x %d x %d)"), d[0], d[1], d[2]);
    return PushArray(kType, NewArray(kType, 1, 1, 1));
  }
  return PushArray(kType, NewArray(kType, d[0], d[1], d[2]));
}

template <i16 kType>
i32 SysDefaultArray(i32, bool) {
  return PushArray(kType, NewArray(kType, 1, 1, 1));
}

// A copy with the same dimensions and elements (strings copied byte for byte); an argument
// that is not an array of the call's type gives the 1 x 1 x 1 default.
template <i16 kType>
i32 SysCopyArray(i32 argc, bool) {
  const TArrayObj* src = argc >= 1 && Arg(1).type == kType ? Arg(1).payload.a : nullptr;
  if (!src) return PushArray(kType, NewArray(kType, 1, 1, 1));
  TArrayObj* dst = NewArray(kType, src->dim0, src->dim1, src->dim2);
  const i64 count = ArrayElementCount(src);
  for (i64 i = 0; i < count; ++i) {
    if (kType != kTypeStringArray) {
      dst->elements[i] = src->elements[i];
      continue;
    }
    const TStringObj* s = src->elements[i].s;
    if (!s) continue;  // the new array's own empty string stays
    ReleaseString(dst->elements[i].s);
    dst->elements[i].s = NewStringSized(s->text, s->size);
  }
  return PushArray(kType, dst);
}

}  // namespace

void RegisterArraySyscalls() {
  const TLibEntry entries[] = {
      {"new_int_array", SysNewArray<kTypeIntArray>},
      {"new_float_array", SysNewArray<kTypeFloatArray>},
      {"new_string_array", SysNewArray<kTypeStringArray>},
      {"default_int_array", SysDefaultArray<kTypeIntArray>},
      {"default_float_array", SysDefaultArray<kTypeFloatArray>},
      {"default_string_array", SysDefaultArray<kTypeStringArray>},
      {"copy_int_array", SysCopyArray<kTypeIntArray>},
      {"copy_float_array", SysCopyArray<kTypeFloatArray>},
      {"copy_string_array", SysCopyArray<kTypeStringArray>},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
