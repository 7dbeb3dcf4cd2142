// Message logs in tests: a builder that lays a log out byte by byte from its end, and the
// live log's entries read back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/text/message_log.h"
#include "platform/sjis.h"

namespace quenor::texttest {

// A 40,000-byte log written by hand: entries in the order they were appended (oldest first),
// placed so that the newest ends at the last byte. `Cut` puts the tail of one more, older entry
// before them, filling the buffer to its first byte.
class LogBuilder {
 public:
  LogBuilder& Add(const std::string& body) {
    bodies_.push_back(body);
    return *this;
  }
  LogBuilder& Cmd(const std::string& command) { return Add("\\" + command); }
  // The size of every entry added so far.
  i32 Used() const {
    i32 n = 0;
    for (const std::string& b : bodies_) n += static_cast<i32>(b.size()) + 3;
    return n;
  }
  // Bytes, with the oldest entry `cut_body` cut so that the buffer is full (its tail must be
  // shorter than the whole entry), or zeros before the oldest entry when cut_body is empty.
  std::vector<u8> Bytes(const std::string& cut_body = "") const {
    std::vector<u8> b(kMessageLogBytes, 0);
    i32 end = kMessageLogBytes;
    starts_.assign(bodies_.size(), 0);
    for (size_t i = bodies_.size(); i-- > 0;) {
      const std::string& body = bodies_[i];
      const i32 total = static_cast<i32>(body.size()) + 3;
      const i32 start = end - total;
      for (size_t k = 0; k < body.size(); ++k) b[static_cast<size_t>(start) + k] = static_cast<u8>(body[k]);
      b[static_cast<size_t>(end - 3)] = 0;
      b[static_cast<size_t>(end - 2)] = static_cast<u8>(total & 0xFF);
      b[static_cast<size_t>(end - 1)] = static_cast<u8>(total >> 8);
      starts_[i] = start;
      end = start;
    }
    if (!cut_body.empty()) {
      std::vector<u8> whole(cut_body.begin(), cut_body.end());
      const i32 total = static_cast<i32>(whole.size()) + 3;
      whole.push_back(0);
      whole.push_back(static_cast<u8>(total & 0xFF));
      whole.push_back(static_cast<u8>(total >> 8));
      EXPECT_LT(end, total) << "the cut entry must not fit whole";
      for (i32 k = 0; k < end; ++k) b[static_cast<size_t>(k)] = whole[whole.size() - static_cast<size_t>(end) + static_cast<size_t>(k)];
    }
    return b;
  }
  // Where entry i starts (after Bytes).
  i32 Start(size_t i) const { return starts_.at(i); }

 private:
  std::vector<std::string> bodies_;
  mutable std::vector<i32> starts_;
};

// The live log's bodies, oldest first (CP932 as stored, or UTF-8).
inline std::vector<std::string> LogBodies(bool utf8 = false) {
  std::vector<std::string> out;
  i32 end = kMessageLogBytes, start = 0;
  while (LogEntryBefore(MessageLog(), end, &start)) {
    const std::string body(reinterpret_cast<const char*>(MessageLog().bytes + start));
    out.insert(out.begin(), utf8 ? Cp932ToUtf8(body) : body);
    end = start;
  }
  return out;
}

}  // namespace quenor::texttest
