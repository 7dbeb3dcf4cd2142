// Shift-JIS (code page 932) text: lead bytes, character-safe search, copy and cut, comparison,
// case folding, and conversion to and from UTF-8 for the platform boundary.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// Lead bytes of double-byte characters: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsSjisLeadByte(u8 c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes of the character starting at s[0] (1 or 2; 1 when a lead byte is followed by NUL or
// by the end of the view). 0 for an empty view.
size_t SjisCharBytes(std::string_view s);

// Number of characters (a double-byte character counts once).
size_t SjisCharCount(std::string_view s);

// Byte offset of the first / last occurrence of the single-byte `c` that is not a trail byte,
// or npos. Searching for 0x5C in "表" (0x95 0x5C) finds nothing.
size_t SjisFind(std::string_view s, char c);
size_t SjisFindLast(std::string_view s, char c);
// Byte offset of the first occurrence of `needle` that starts and ends on character
// boundaries, or npos. An empty needle is found at 0.
size_t SjisFindString(std::string_view s, std::string_view needle);

// Longest prefix of `s` of at most `max_bytes` bytes that does not split a character and stops
// at the first NUL (even right after a lead byte). A lead byte left without its trail (before a
// NUL or at the end of `s`) is not part of the prefix.
size_t SjisCutLength(std::string_view s, size_t max_bytes);

// Copies a NUL-terminated `src` into dst[0..dst_size) with SjisCutLength(src, dst_size - 1),
// always terminating (when dst_size > 0). Returns the bytes copied without the NUL.
size_t SjisCopy(char* dst, size_t dst_size, const char* src);

// Case folding: single-byte ASCII letters and the CP932 pairs of full-width Latin
// (0x8260-0x8279 <-> 0x8281-0x829A), Greek (0x839F-0x83B6 <-> 0x83BF-0x83D6) and Cyrillic
// (0x8440-0x8460 <-> 0x8470-0x8491, skipping 0x847F). Trail bytes are never folded.
std::string SjisToLower(std::string_view s);
std::string SjisToUpper(std::string_view s);
// The same on a NUL-terminated buffer, in place (folding never changes the length).
void SjisToLowerInPlace(char* s);
void SjisToUpperInPlace(char* s);

// Byte-wise comparison (-1, 0, 1) as unsigned bytes; the NoCase form folds as SjisToLower.
// Being byte-wise, a half-width kana (0xA1-0xDF) sorts after a double-byte character whose
// lead byte is lower (0x81-0x9F).
int SjisCompare(std::string_view a, std::string_view b);
int SjisCompareNoCase(std::string_view a, std::string_view b);

// Conversion at the platform boundary through iconv "CP932". Bytes that do not convert become
// U+FFFD (to UTF-8) or '?' (to CP932); conversion never fails. A lead byte left alone at the
// end of CP932 text (a string cut short) is dropped. 0x80, 0xA0 and 0xFD-0xFF have no CP932
// character and become U+FFFD.
std::string Cp932ToUtf8(std::string_view s);
std::string Utf8ToCp932(std::string_view s);
// Exact forms: nothing when any byte or character does not convert (a name that must not be
// altered, such as a file name).
std::optional<std::string> Cp932ToUtf8Exact(std::string_view s);
std::optional<std::string> Utf8ToCp932Exact(std::string_view s);

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view s);

// The system's own texts are written in the sources as UTF-8 literals and used as CP932:
// SJ("ファイル[%s]が破損しています。") gives the CP932 bytes, converted once and kept for the
// life of the process (keyed by the literal's text). Thread-safe.
const char* SJ(const char* utf8_literal);

}  // namespace quenor
