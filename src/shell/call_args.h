// Reading the arguments of a running system call (first argument on top) in the shell's calls.
#pragma once
#include <string>

#include "vm/value.h"

namespace quenor::shell_args {

// Argument k (1-based, script order); `def` when the call has fewer arguments.
inline i32 Int(i32 argc, i32 k, i32 def = 0) {
  if (argc < k) return def;
  const TValue& v = StackTop()[1 - k];
  if (v.type == kTypeFloat) return FloatToIntTrunc(v.payload.f);
  return v.type == kTypeInt ? v.payload.i : def;
}
// A string argument's text; "" when missing or not a string.
inline std::string Text(i32 argc, i32 k) {
  if (argc < k) return std::string();
  const TValue& v = StackTop()[1 - k];
  if (v.type != kTypeString || !v.payload.s) return std::string();
  return std::string(v.payload.s->text, StringLength(v.payload.s));
}
// Pushes the one result of a plain call.
inline i32 Result(i32 value) {
  StackPushInt(value);
  return 0;
}

}  // namespace quenor::shell_args
