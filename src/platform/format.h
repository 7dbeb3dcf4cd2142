// The typed printf-style formatter: every conversion is checked against the arguments passed.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/types.h"

namespace quenor {

// One formatter argument: an integer, a double or a CP932 string.
struct FormatArg {
  std::variant<i64, double, std::string_view> v;
  FormatArg(int x) : v(static_cast<i64>(x)) {}
  FormatArg(long x) : v(static_cast<i64>(x)) {}
  FormatArg(long long x) : v(static_cast<i64>(x)) {}
  FormatArg(unsigned x) : v(static_cast<i64>(x)) {}
  FormatArg(unsigned long x) : v(static_cast<i64>(x)) {}
  FormatArg(unsigned long long x) : v(static_cast<i64>(x)) {}
  FormatArg(double x) : v(x) {}
  FormatArg(const char* s) : v(std::string_view(s ? s : "(null)")) {}
  FormatArg(std::string_view s) : v(s) {}
  FormatArg(const std::string& s) : v(std::string_view(s)) {}
};

// Formats `fmt` (a format written in the engine's code, never outside text) with
// %d %i %u %x %X %c %s %f %e %g %% and flags "-+ #0", width and precision (also "*"),
// length modifiers h l ll ignored. A conversion whose argument is missing or of the wrong
// kind prints "(?)" instead of reading anything; numbers are converted between int and
// double where the conversion asks (int for %f, double for %d). The result is cut to at
// most `max_bytes` bytes without splitting a CP932 character.
std::string FormatText(std::string_view fmt, std::initializer_list<FormatArg> args, size_t max_bytes = 2047);
std::string FormatTextList(std::string_view fmt, const FormatArg* args, size_t count, size_t max_bytes = 2047);

}  // namespace quenor
