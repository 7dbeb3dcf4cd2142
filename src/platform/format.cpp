// The typed printf-style formatter: parses each conversion, checks it against the argument
// passed, and writes into a bounded, character-safe result.
#include "platform/format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr const char kMarker[] = "(?)";  // stands for a conversion that cannot be served
constexpr int kMaxField = 100000;          // widths and precisions are capped here

struct Spec {
  bool minus = false, plus = false, space = false, hash = false, zero = false;
  int width = 0;       // 0 = none
  int precision = -1;  // -1 = none
  char conv = 0;
};

// Collects the result; stops growing one byte past `max_bytes` (enough to cut it safely).
struct Out {
  std::string text;
  size_t limit;  // max_bytes + 1
  size_t Room() const { return text.size() < limit ? limit - text.size() : 0; }
  bool Full() const { return text.size() >= limit; }
  void Append(std::string_view s) { text.append(s.substr(0, Room())); }
  void Pad(char c, size_t n) { text.append(std::min(n, Room()), c); }
};

// Engine rule for a double taken as an integer: truncation; NaN and values outside the
// 32-bit range give INT_MIN.
i64 DoubleToInt(double d) {
  if (std::isnan(d) || d < -2147483648.0 || d >= 2147483648.0) return INT_MIN;
  return static_cast<i64>(static_cast<i32>(d));
}

// The integer value of a numeric argument; false for a string.
bool AsInt(const FormatArg& a, i64* out) {
  if (auto* i = std::get_if<i64>(&a.v)) return *out = *i, true;
  if (auto* d = std::get_if<double>(&a.v)) return *out = DoubleToInt(*d), true;
  return false;
}

bool AsDouble(const FormatArg& a, double* out) {
  if (auto* d = std::get_if<double>(&a.v)) return *out = *d, true;
  if (auto* i = std::get_if<i64>(&a.v)) return *out = static_cast<double>(*i), true;
  return false;
}

// Parses a run of decimal digits, saturating at kMaxField.
int ParseField(std::string_view fmt, size_t* i) {
  int v = 0;
  while (*i < fmt.size() && fmt[*i] >= '0' && fmt[*i] <= '9') {
    v = std::min(kMaxField, v * 10 + (fmt[*i] - '0'));
    ++*i;
  }
  return v;
}

// A printf format for one numeric conversion, built from its checked flags and fields; '#'
// goes only where the C library defines it.
std::string BuildFormat(const Spec& s, const char* length, char conv) {
  std::string f = "%";
  if (s.minus) f += '-';
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.hash && (conv == 'x' || conv == 'X' || conv == 'f' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G'))
    f += '#';
  if (s.zero) f += '0';
  if (s.width > 0) f += std::to_string(s.width);
  if (s.precision >= 0) f += "." + std::to_string(s.precision);
  f += length;
  f += conv;
  return f;
}

template <typename T>
void AppendNumber(Out& out, const std::string& format, T value) {
  size_t room = out.Room();
  if (room == 0) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n <= 0) return;
  std::string buf(std::min(static_cast<size_t>(n), room) + 1, '\0');
  std::snprintf(buf.data(), buf.size(), format.c_str(), value);
#pragma GCC diagnostic pop
  buf.pop_back();
  out.Append(buf);
}

// Text padded to the width (bytes, as the engine's C library counted them); '0' pads with
// zeros as that library did for %s and %c.
void AppendPadded(Out& out, const Spec& s, std::string_view text) {
  size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size() ? s.width - text.size() : 0;
  if (!s.minus) out.Pad(s.zero ? '0' : ' ', pad);
  out.Append(text);
  if (s.minus) out.Pad(' ', pad);
}

// Serves one conversion with its argument; false when the argument is of the wrong kind.
bool Convert(Out& out, const Spec& s, const FormatArg& arg) {
  switch (s.conv) {
    case 'd':
    case 'i': {
      i64 v;
      if (!AsInt(arg, &v)) return false;
      AppendNumber(out, BuildFormat(s, "ll", 'd'), static_cast<long long>(v));
      return true;
    }
    case 'u':
    case 'x':
    case 'X': {
      i64 v;
      if (!AsInt(arg, &v)) return false;
      // A negative 32-bit value prints as its 32-bit pattern (-1 -> 4294967295, ffffffff).
      u64 u = (v < 0 && v >= INT_MIN) ? static_cast<u64>(static_cast<u32>(v)) : static_cast<u64>(v);
      AppendNumber(out, BuildFormat(s, "ll", s.conv), static_cast<unsigned long long>(u));
      return true;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      double d;
      if (!AsDouble(arg, &d)) return false;
      AppendNumber(out, BuildFormat(s, "", s.conv), d);
      return true;
    }
    case 'c': {
      i64 v;
      if (!AsInt(arg, &v)) return false;
      char c = static_cast<char>(v & 0xFF);
      AppendPadded(out, s, std::string_view(&c, 1));
      return true;
    }
    case 's': {
      auto* sv = std::get_if<std::string_view>(&arg.v);
      if (!sv) return false;
      std::string_view text = sv->substr(0, sv->find('\0'));
      if (s.precision >= 0) text = text.substr(0, SjisCutLength(text, static_cast<size_t>(s.precision)));
      AppendPadded(out, s, text);
      return true;
    }
    default:
      return false;
  }
}

bool IsConversion(char c) {
  switch (c) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': case 's':
    case 'f': case 'e': case 'E': case 'g': case 'G':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string FormatTextList(std::string_view fmt, const FormatArg* args, size_t count, size_t max_bytes) {
  Out out{std::string(), max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1};
  size_t next = 0;  // next argument
  // Takes the next argument, or nothing when the format asks for more than were passed.
  auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
  size_t i = 0;
  while (i < fmt.size() && !out.Full()) {
    if (fmt[i] != '%') {
      size_t n = SjisCharBytes(fmt.substr(i));
      out.Append(fmt.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    if (i < fmt.size() && fmt[i] == '%') {
      out.Append("%");
      ++i;
      continue;
    }
    Spec s;
    bool ok = true;
    for (; i < fmt.size(); ++i) {
      char c = fmt[i];
      if (c == '-') s.minus = true;
      else if (c == '+') s.plus = true;
      else if (c == ' ') s.space = true;
      else if (c == '#') s.hash = true;
      else if (c == '0') s.zero = true;
      else break;
    }
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      i64 w;
      const FormatArg* a = take();
      if (!a || !AsInt(*a, &w)) {
        ok = false;
      } else {
        if (w < 0) s.minus = true;
        s.width = w <= -kMaxField || w >= kMaxField ? kMaxField : static_cast<int>(w < 0 ? -w : w);
      }
    } else {
      s.width = ParseField(fmt, &i);
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      s.precision = 0;
      if (i < fmt.size() && fmt[i] == '*') {
        ++i;
        i64 p;
        const FormatArg* a = take();
        if (!a || !AsInt(*a, &p)) ok = false;
        else s.precision = p < 0 ? -1 : static_cast<int>(std::min<i64>(kMaxField, p));
      } else {
        s.precision = ParseField(fmt, &i);
      }
    }
    while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l')) ++i;
    if (i >= fmt.size()) {
      out.Append(kMarker);  // the format ends inside a conversion
      break;
    }
    s.conv = fmt[i];
    if (!IsConversion(s.conv)) {
      // Not a conversion this formatter knows (%n and %p among them): nothing is read.
      out.Append(kMarker);
      i += SjisCharBytes(fmt.substr(i));
      continue;
    }
    ++i;
    const FormatArg* a = take();
    if (!ok || !a || !Convert(out, s, *a)) out.Append(kMarker);
  }
  out.text.resize(SjisCutLength(out.text, max_bytes));
  return out.text;
}

std::string FormatText(std::string_view fmt, std::initializer_list<FormatArg> args, size_t max_bytes) {
  return FormatTextList(fmt, args.begin(), args.size(), max_bytes);
}

}  // namespace quenor
