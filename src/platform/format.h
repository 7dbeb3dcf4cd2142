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
// %d %i %u %x %X %c %s %f %e %E %g %G %% and flags "-+ #0", width and precision (also "*"),
// length modifiers h l ll ignored. A conversion whose argument is missing or of the wrong
// kind prints "(?)" instead of reading anything, and so does a conversion this formatter
// does not serve (%n, %p...) or a format ending inside a conversion; extra arguments are
// ignored. Numbers are converted between int and double where the conversion asks (int for
// %f; double for %d truncates, NaN and values outside 32 bits give INT_MIN). %u and %x print
// a negative 32-bit value as its 32-bit pattern; %c prints the low byte; %s stops at a NUL
// and its precision never splits a character; "0" pads %s and %c with zeros, as the engine's
// C library did. Widths and precisions are capped at 100000. The result is cut to at most
// `max_bytes` bytes without splitting a CP932 character, and ends at a NUL printed by %c.
std::string FormatText(std::string_view fmt, std::initializer_list<FormatArg> args, size_t max_bytes = 2047);
std::string FormatTextList(std::string_view fmt, const FormatArg* args, size_t count, size_t max_bytes = 2047);

}  // namespace quenor
