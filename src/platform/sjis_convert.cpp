// CP932 <-> UTF-8 conversion through iconv, and the cache of converted built-in texts.
#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/sjis.h"

namespace quenor {
namespace {

// One conversion descriptor per direction and thread, opened on first use.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
};

bool IsSjisTrailByte(u8 c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Converts with iconv; an input sequence that does not convert is replaced by `replacement`
// and skipped (one byte, or the whole double-byte character for CP932 input). A lead byte
// left alone at the very end of CP932 input (a cut string) is dropped. `*failed` is set when
// anything was replaced or dropped.
std::string Convert(iconv_t cd, std::string_view in, std::string_view replacement, bool from_cp932, bool* failed) {
  std::string out;
  *failed = false;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *failed = true;
    return std::string(in);
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[1024];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace the offending character and go on.
    *failed = true;
    size_t skip = 1;
    u8 c = static_cast<u8>(src[0]);
    if (from_cp932) {
      if (IsSjisLeadByte(c) && src_left == 1) {
        src += 1;
        src_left -= 1;
        break;
      }
      if (IsSjisLeadByte(c) && src_left >= 2 && IsSjisTrailByte(static_cast<u8>(src[1]))) skip = 2;
    } else {
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      // A truncated or broken UTF-8 sequence: skip only the lead and its continuation bytes.
      size_t n = 1;
      while (n < skip && n < src_left && (static_cast<u8>(src[n]) & 0xC0) == 0x80) ++n;
      skip = n;
    }
    if (skip > src_left) skip = src_left;
    src += skip;
    src_left -= skip;
    out.append(replacement);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buf;
  size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, static_cast<size_t>(dst - buf));
  return out;
}

iconv_t ToUtf8() {
  thread_local Converter c("UTF-8", "CP932");
  return c.cd;
}

iconv_t ToCp932() {
  thread_local Converter c("CP932", "UTF-8");
  return c.cd;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    u8 c = static_cast<u8>(s[i]);
    size_t n;
    u32 cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      u8 t = static_cast<u8>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view s) {
  bool failed;
  return Convert(ToUtf8(), s, "\xEF\xBF\xBD", true, &failed);
}

std::string Utf8ToCp932(std::string_view s) {
  bool failed;
  return Convert(ToCp932(), s, "?", false, &failed);
}

std::optional<std::string> Cp932ToUtf8Exact(std::string_view s) {
  bool failed;
  std::string out = Convert(ToUtf8(), s, "", true, &failed);
  if (failed) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8ToCp932Exact(std::string_view s) {
  bool failed;
  std::string out = Convert(ToCp932(), s, "", false, &failed);
  if (failed) return std::nullopt;
  return out;
}

const char* SJ(const char* utf8_literal) {
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<std::string, std::string>();  // never destroyed
  std::lock_guard lock(mutex);
  auto [it, inserted] = cache->try_emplace(utf8_literal);
  if (inserted) it->second = Utf8ToCp932(utf8_literal);
  return it->second.c_str();
}

}  // namespace quenor
