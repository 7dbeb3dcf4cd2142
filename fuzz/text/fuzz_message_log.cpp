// Feeds message logs, as a save file would carry them, to the check and to the walks: the input's
// bytes stand at the end of the 40,000-byte buffer (as a log fills it) with zeros before them.
// Whatever the check says, the walks over the raw bytes must stay inside the buffer and end.
#include <cstring>
#include <vector>

#include "graphics/text/message_log.h"

using namespace quenor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<u8> bytes(kMessageLogBytes, 0);
  const size_t n = size < bytes.size() ? size : bytes.size();
  std::memcpy(bytes.data() + bytes.size() - n, data, n);
  const bool parses = MessageLogParses(bytes.data(), bytes.size());
  if (RestoreMessageLogBytes(bytes.data(), bytes.size()) != parses) __builtin_trap();
  std::memcpy(MessageLog().bytes, bytes.data(), bytes.size());
  for (const TLogWalkMode mode : {TLogWalkMode::kPage, TLogWalkMode::kBlock}) {
    SetLogWalkMode(mode);
    i32 pos = FindPrevLogStart(mode == TLogWalkMode::kPage ? -1 : -2);
    for (int steps = 0; steps < kMessageLogBytes; ++steps) {
      if (pos != -1 && pos != -2 && (pos < 0 || pos >= kMessageLogBytes)) __builtin_trap();
      const i32 next = FindNextLogStart(pos);
      if (next != pos && (next <= pos || next >= kMessageLogBytes)) __builtin_trap();
      const i32 prev = FindPrevLogStart(pos);
      if (prev == pos) break;
      if (prev > pos && pos >= 0) __builtin_trap();  // a walk back never moves forward
      pos = prev;
    }
  }
  return 0;
}
