// Character-safe Shift-JIS (CP932) search, cut, copy, case folding and comparison.
#include "platform/sjis.h"

#include <cstring>

namespace quenor {
namespace {

constexpr size_t npos = std::string_view::npos;

// Folds the double-byte character `code` (lead << 8 | trail) to lower case through the CP932
// pairs of full-width Latin, Greek and Cyrillic letters; other codes come back unchanged.
u16 FoldDoubleLower(u16 code) {
  if (code >= 0x8260 && code <= 0x8279) return static_cast<u16>(code + 0x21);  // Ａ-Ｚ -> ａ-ｚ
  if (code >= 0x839F && code <= 0x83B6) return static_cast<u16>(code + 0x20);  // Α-Ω -> α-ω
  if (code >= 0x8440 && code <= 0x844E) return static_cast<u16>(code + 0x30);  // А-Н -> а-н
  if (code >= 0x844F && code <= 0x8460) return static_cast<u16>(code + 0x31);  // О-Я -> о-я (0x847F is no code)
  return code;
}

u16 FoldDoubleUpper(u16 code) {
  if (code >= 0x8281 && code <= 0x829A) return static_cast<u16>(code - 0x21);
  if (code >= 0x83BF && code <= 0x83D6) return static_cast<u16>(code - 0x20);
  if (code >= 0x8470 && code <= 0x847E) return static_cast<u16>(code - 0x30);
  if (code >= 0x8480 && code <= 0x8491) return static_cast<u16>(code - 0x31);
  return code;
}

// Folds the character at p[0..n) (n = 1 or 2) in place.
void FoldChar(char* p, size_t n, bool lower) {
  if (n == 1) {
    char c = p[0];
    if (lower && c >= 'A' && c <= 'Z') p[0] = static_cast<char>(c + 32);
    if (!lower && c >= 'a' && c <= 'z') p[0] = static_cast<char>(c - 32);
    return;
  }
  u16 code = static_cast<u16>(static_cast<u8>(p[0]) << 8 | static_cast<u8>(p[1]));
  u16 folded = lower ? FoldDoubleLower(code) : FoldDoubleUpper(code);
  p[0] = static_cast<char>(folded >> 8);
  p[1] = static_cast<char>(folded & 0xFF);
}

void FoldView(char* p, size_t size, bool lower) {
  size_t i = 0;
  while (i < size) {
    size_t n = SjisCharBytes(std::string_view(p + i, size - i));
    FoldChar(p + i, n, lower);
    i += n;
  }
}

// Walks a string producing its lower-case-folded bytes one at a time, without allocating.
struct FoldedBytes {
  std::string_view s;
  size_t i = 0;
  char buf[2] = {};
  size_t buf_len = 0, buf_pos = 0;

  // Next folded byte as 0..255, or -1 at the end.
  int Next() {
    if (buf_pos == buf_len) {
      if (i >= s.size()) return -1;
      buf_len = SjisCharBytes(s.substr(i));
      std::memcpy(buf, s.data() + i, buf_len);
      FoldChar(buf, buf_len, true);
      i += buf_len;
      buf_pos = 0;
    }
    return static_cast<u8>(buf[buf_pos++]);
  }
};

}  // namespace

size_t SjisCharBytes(std::string_view s) {
  if (s.empty()) return 0;
  if (IsSjisLeadByte(static_cast<u8>(s[0])) && s.size() >= 2 && s[1] != '\0') return 2;
  return 1;
}

size_t SjisCharCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += SjisCharBytes(s.substr(i))) ++count;
  return count;
}

size_t SjisFind(std::string_view s, char c) {
  for (size_t i = 0; i < s.size();) {
    size_t n = SjisCharBytes(s.substr(i));
    if (n == 1 && s[i] == c) return i;
    i += n;
  }
  return npos;
}

size_t SjisFindLast(std::string_view s, char c) {
  size_t found = npos;
  for (size_t i = 0; i < s.size();) {
    size_t n = SjisCharBytes(s.substr(i));
    if (n == 1 && s[i] == c) found = i;
    i += n;
  }
  return found;
}

size_t SjisFindString(std::string_view s, std::string_view needle) {
  if (needle.empty()) return 0;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, needle.size(), needle) == 0) {
      // The match must also end on a character boundary: "\x83" does not match inside "ア".
      size_t end = i;
      while (end < i + needle.size()) end += SjisCharBytes(s.substr(end));
      if (end == i + needle.size()) return i;
    }
    i += SjisCharBytes(s.substr(i));
  }
  return npos;
}

size_t SjisCutLength(std::string_view s, size_t max_bytes) {
  size_t i = 0;
  while (i < s.size() && s[i] != '\0') {
    size_t n = SjisCharBytes(s.substr(i));
    // A lead byte with no trail (before a NUL or at the end) is dropped, not kept dangling.
    if (n == 1 && IsSjisLeadByte(static_cast<u8>(s[i]))) break;
    if (i + n > max_bytes) break;
    i += n;
  }
  return i;
}

size_t SjisCopy(char* dst, size_t dst_size, const char* src) {
  if (dst_size == 0) return 0;
  if (!src) {
    dst[0] = '\0';
    return 0;
  }
  // The view reaches one byte past the room so that a last lead byte can see its trail.
  size_t n = SjisCutLength(std::string_view(src, strnlen(src, dst_size)), dst_size - 1);
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return n;
}

std::string SjisToLower(std::string_view s) {
  std::string out(s);
  FoldView(out.data(), out.size(), true);
  return out;
}

std::string SjisToUpper(std::string_view s) {
  std::string out(s);
  FoldView(out.data(), out.size(), false);
  return out;
}

void SjisToLowerInPlace(char* s) {
  if (s) FoldView(s, std::strlen(s), true);
}

void SjisToUpperInPlace(char* s) {
  if (s) FoldView(s, std::strlen(s), false);
}

int SjisCompare(std::string_view a, std::string_view b) {
  int r = a.compare(b);  // char_traits<char>::compare orders as unsigned bytes
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int SjisCompareNoCase(std::string_view a, std::string_view b) {
  FoldedBytes fa{a}, fb{b};
  for (;;) {
    int x = fa.Next(), y = fb.Next();
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

}  // namespace quenor
