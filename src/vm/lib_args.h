// Arguments and results of the script library's system calls: the k-th argument in script order
// with the default a missing or mistyped argument gets, and the one result each call pushes.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"
#include "vm/value.h"

namespace quenor::lib {

// Texts built or copied by the library hold at most this many bytes (a 2048-byte work buffer).
constexpr size_t kWorkTextMax = 2047;

// Argument k (1-based, script order) of the running call; the first argument is on top.
const TValue& Arg(i32 k);
// An int argument: ints as they are, floats truncated, anything else (or a missing one) `def`.
i32 ArgInt(i32 argc, i32 k, i32 def = 0);
// A float argument: floats as they are, ints converted, anything else `def`.
float ArgFloat(i32 argc, i32 k, float def = 0.0f);
// A text argument up to its first NUL; not a string (or missing): `def`.
std::string ArgText(i32 argc, i32 k, std::string_view def = {});
bool ArgIsText(i32 argc, i32 k);

// `s` cut to at most `max` bytes, never inside a character.
std::string CutText(std::string_view s, size_t max = kWorkTextMax);

// Push the call's one result and return 0, so that a handler may end with `return PushInt(x);`.
i32 PushInt(i32 x);
i32 PushFloat(float f);
// Pushes the text cut to kWorkTextMax bytes.
i32 PushText(std::string_view text);

}  // namespace quenor::lib
