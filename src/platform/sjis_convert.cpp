// CP932 <-> UTF-8 conversion through iconv, and the cache of converted built-in texts.
#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/sjis.h"

namespace quenor {
namespace {

// Converts with iconv; an input byte sequence that does not convert is replaced by
// `replacement` and skipped (one byte, or the whole double-byte character for CP932 input).
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool from_cp932) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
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
    size_t skip = 1;
    if (from_cp932 && src_left >= 2 && IsSjisLeadByte(static_cast<u8>(src[0]))) {
      skip = 2;
    } else if (!from_cp932) {
      u8 c = static_cast<u8>(src[0]);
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
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view s) { return Convert("UTF-8", "CP932", s, "\xEF\xBF\xBD", true); }

std::string Utf8ToCp932(std::string_view s) { return Convert("CP932", "UTF-8", s, "?", false); }

const char* SJ(const char* utf8_literal) {
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<std::string, std::string>();  // never destroyed
  std::lock_guard lock(mutex);
  auto [it, inserted] = cache->try_emplace(utf8_literal);
  if (inserted) it->second = Utf8ToCp932(utf8_literal);
  return it->second.c_str();
}

}  // namespace quenor
