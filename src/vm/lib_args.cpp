// Arguments and results of the script library's system calls.
#include "vm/lib_args.h"

#include <cstring>

#include "platform/sjis.h"

namespace quenor::lib {

// Reads script arguments in place on the VM stack and pushes results back onto it. Arg(1) is index
// 0, the top, and Arg(3) is index -2. Arg checks no bounds, so the typed readers compare k with
// argc first.
const TValue& Arg(i32 k) { return StackTop()[1 - k]; }

i32 ArgInt(i32 argc, i32 k, i32 def) {
  if (argc < k) return def;
  const TValue& v = Arg(k);
  if (v.type == kTypeInt) return v.payload.i;
  if (v.type == kTypeFloat) return FloatToIntTrunc(v.payload.f);
  return def;
}

float ArgFloat(i32 argc, i32 k, float def) {
  if (argc < k) return def;
  const TValue& v = Arg(k);
  if (v.type == kTypeFloat) return v.payload.f;
  if (v.type == kTypeInt) return static_cast<float>(v.payload.i);
  return def;
}

bool ArgIsText(i32 argc, i32 k) { return argc >= k && Arg(k).type == kTypeString && Arg(k).payload.s; }

std::string ArgText(i32 argc, i32 k, std::string_view def) {
  if (!ArgIsText(argc, k)) return std::string(def);
  const TStringObj* s = Arg(k).payload.s;
  // Stops at the first NUL or at the stored length, whichever comes first.
  return std::string(s->text, strnlen(s->text, StringLength(s)));
}

std::string CutText(std::string_view s, size_t max) { return std::string(s.substr(0, SjisCutLength(s, max))); }

i32 PushInt(i32 x) {
  StackPushInt(x);
  return 0;
}

i32 PushFloat(float f) {
  StackPushFloatValue(f);
  return 0;
}

i32 PushText(std::string_view text) {
  // The cut falls on a character boundary, so a two-byte character straddling byte 2047 is dropped
  // whole.
  const size_t n = SjisCutLength(text, kWorkTextMax);
  StackPushStringObj(NewStringBytes(text.data(), n));
  return 0;
}

}  // namespace quenor::lib
