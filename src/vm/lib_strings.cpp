// Strings for scripts, counted in characters (a Shift-JIS double-byte character is one):
// parts, comparison, case, search, wildcards, CRC, conversions and comma-separated fields.
#include <string>
#include <string_view>

#include "files/crc.h"
#include "platform/crt.h"
#include "platform/sjis.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"

namespace quenor {
namespace {

using namespace lib;

// Byte offset after the first `n` characters of `s` (its length when it has fewer).
size_t OffsetOfChar(std::string_view s, i64 n) {
  // The size test ends the walk at the end of the text, so n may be larger than the character
  // count; a zero or negative n gives 0.
  size_t at = 0;
  for (i64 i = 0; i < n && at < s.size(); ++i) at += SjisCharBytes(s.substr(at));
  return at;
}

// Characters compared as whole codes (lead << 8 | trail), as the multibyte routines do: a
// half-width kana (0xB1) sorts below a double-byte character (0x82A0). -1, 0 or 1.
int CompareChars(std::string_view a, std::string_view b) {
  // Each text has its own offset: after the same number of characters one may have used more bytes
  // than the other.
  size_t i = 0, j = 0;
  for (;;) {
    auto next = [](std::string_view s, size_t& at) -> u32 {
      // The end of a text reads as code 0, below any real character, so a prefix sorts first: "AB"
      // against "ABC" gives 0 against 0x43 at the third step, hence -1.
      if (at >= s.size()) return 0;
      const u8 c = static_cast<u8>(s[at++]);
      if (!IsSjisLeadByte(c)) return c;
      if (at >= s.size()) return 0;  // a lead byte left at the end ends the text
      return static_cast<u32>(c) << 8 | static_cast<u8>(s[at++]);
    };
    const u32 x = next(a, i), y = next(b, j);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Positions count from 0 and a negative start is taken as 0. With "ABCD", start 1 and count 2, the
// rest is "BCD" and its first two characters, "BC", are pushed.
i32 SysStringMid(i32 argc, bool) {
  const std::string text = ArgText(argc, 1);
  const i32 start = ArgInt(argc, 2, 0);
  const i32 count = ArgInt(argc, 3, 0);
  if (count <= 0) return PushText("");
  const size_t from = OffsetOfChar(text, start < 0 ? 0 : start);
  const std::string_view rest = std::string_view(text).substr(from);
  return PushText(rest.substr(0, OffsetOfChar(rest, count)));
}

i32 SysStringLeft(i32 argc, bool) {
  const std::string text = ArgText(argc, 1);
  const i32 n = ArgInt(argc, 2, 0);
  return PushText(std::string_view(text).substr(0, n <= 0 ? 0 : OffsetOfChar(text, n)));
}

// Shift-JIS cannot be reliably walked backwards, since a trail byte can look like a character of
// its own. The characters are therefore counted first and the leading ones skipped: of 5
// characters with n = 2, the first 3.
i32 SysStringRight(i32 argc, bool) {
  const std::string text = ArgText(argc, 1);
  const i32 n = ArgInt(argc, 2, 0);
  const i64 length = static_cast<i64>(SjisCharCount(text));
  if (n <= 0) return PushText("");
  return PushText(std::string_view(text).substr(n >= length ? 0 : OffsetOfChar(text, length - n)));
}

// Both compare the second argument with the first.
i32 SysStringCompare(i32 argc, bool) { return PushInt(CompareChars(ArgText(argc, 2), ArgText(argc, 1))); }
// Both texts are folded first, so case does not count. For the arguments "b" and "A" it compares
// "a" with "b" and pushes -1.
i32 SysStringICompare(i32 argc, bool) {
  return PushInt(CompareChars(SjisToLower(ArgText(argc, 2)), SjisToLower(ArgText(argc, 1))));
}

i32 SysStringLength(i32 argc, bool) { return PushInt(static_cast<i32>(SjisCharCount(ArgText(argc, 1)))); }
i32 SysIntToString(i32 argc, bool) { return PushText(std::to_string(ArgInt(argc, 1, 0))); }
i32 SysStringToInt(i32 argc, bool) { return PushInt(ParseIntLikeAtoi(ArgText(argc, 1).c_str())); }
i32 SysStringLower(i32 argc, bool) { return PushText(SjisToLower(ArgText(argc, 1))); }
i32 SysStringUpper(i32 argc, bool) { return PushText(SjisToUpper(ArgText(argc, 1))); }

// Both texts are upper-cased, so the search ignores case; -1 means not found.
i32 SysStringFind(i32 argc, bool) {
  const std::string text = SjisToUpper(ArgText(argc, 1));
  const std::string part = SjisToUpper(ArgText(argc, 2));
  const size_t at = SjisFindString(text, part);
  if (at == std::string::npos) return PushInt(-1);
  // The search gives a byte offset but scripts count characters: a match behind one double-byte
  // character is at byte 2 and is pushed as 1.
  return PushInt(static_cast<i32>(SjisCharCount(std::string_view(text).substr(0, at))));
}

// Both texts lower-cased and walked byte by byte: "*" on either side matches the rest, "?" on
// either side matches one byte (a double-byte character needs "??").
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  const std::string a = SjisToLower(CutText(text)), b = SjisToLower(CutText(pattern));
  for (size_t i = 0;; ++i) {
    // A text reads as NUL past its end. The star test comes before the end test, so "abc" matches
    // "abc*": at i = 3 the NUL meets the star.
    const char x = i < a.size() ? a[i] : '\0', y = i < b.size() ? b[i] : '\0';
    if (x == '*' || y == '*') return true;
    if (x == '\0' || y == '\0') return x == y;
    if (x != y && x != '?' && y != '?') return false;
  }
}

i32 SysStringMatch(i32 argc, bool) { return PushInt(WildcardMatch(ArgText(argc, 1), ArgText(argc, 2)) ? -1 : 0); }

// Lower-casing first gives texts that differ only in case the same number. A CRC of 0x80000000 or
// more is pushed as a negative int.
i32 SysStringCrc32(i32 argc, bool) {
  return PushInt(static_cast<i32>(ComputeCrc32(SjisToLower(ArgText(argc, 1)))));
}

// The count is the commas plus one: "a,,b" has 3 fields and an empty text has 1. Bytes can be
// scanned directly because a comma (0x2C) is below the trail-byte range.
i32 SysFieldCount(i32 argc, bool) {
  const std::string text = ArgText(argc, 1);
  i32 n = 1;
  for (char c : text) n += c == ',';
  return PushInt(n);
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and Japanese text
// would be trimmed as blank.
bool IsBlankByte(char c) { return static_cast<u8>(c) <= 0x20; }

std::string_view TrimBlankBytes(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

// Fields count from 0: n commas are skipped, and too few commas give an empty text. Quotes do not
// shield a comma.
i32 SysFieldGet(i32 argc, bool) {
  const std::string text = ArgText(argc, 1);
  const i32 n = ArgInt(argc, 2, 0);
  if (n < 0) return PushText("");
  std::string_view rest = text;
  for (i32 i = 0; i < n; ++i) {
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return PushText("");
    rest.remove_prefix(comma + 1);
  }
  // In the last field find returns npos and substr takes the whole rest. Trimming before the
  // quotes are removed keeps blanks inside them.
  std::string_view field = TrimBlankBytes(rest.substr(0, rest.find(',')));
  // The size test keeps a lone quote, which is both front and back, from making size() - 2 wrap
  // around.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return PushText(field);
}

}  // namespace

void RegisterStringSyscalls() {
  const TLibEntry entries[] = {
      {"string_mid", SysStringMid},
      {"string_left", SysStringLeft},
      {"string_right", SysStringRight},
      {"string_compare", SysStringCompare},
      {"string_icompare", SysStringICompare},
      {"string_length", SysStringLength},
      {"int_to_string", SysIntToString},
      {"string_to_int", SysStringToInt},
      {"string_lower", SysStringLower},
      {"string_upper", SysStringUpper},
      {"string_find", SysStringFind},
      {"string_match", SysStringMatch},
      {"string_crc32", SysStringCrc32},
      {"field_count", SysFieldCount},
      {"field_get", SysFieldGet},
  };
  // The table may be local: RegisterLibEntries walks it during the call and passes on only the key
  // and the handler.
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
