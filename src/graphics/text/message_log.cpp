// The message log buffer: appending from the end, reading entries both ways, page and block
// starts, the walks, and the byte image with its check.
#include "graphics/text/message_log.h"

#include <algorithm>
#include <cstring>

#include "platform/sjis.h"

namespace quenor {
namespace {

// Keeps the backlog as variable-size entries packed against the end of one fixed buffer. Appending
// shifts the whole buffer towards its start, so an offset held across an append no longer points
// at the same entry. LogEntryBefore steps back through the size stored at the end of an entry, and
// LogEntryAt steps forward through the NUL after the body. The two Find walks build on these and
// on the shared walk mode, which FindPrevLogStart can change.
TMessageLog g_log{};
i32 g_suspend = 0;
bool g_replay = false;
TLogWalkMode g_mode = TLogWalkMode::kBlock;

// Together with the three extra bytes this bounds an entry at 1,027 bytes, which fits the u16 size
// field.
constexpr size_t kMaxBody = 1024;

// Needs end of at least 2. Bytes 03 04 read as 1,027.
u32 LengthAt(const u8* b, i32 end) { return static_cast<u32>(b[end - 2]) | (static_cast<u32>(b[end - 1]) << 8); }

bool IsCommand(std::string_view body, char letter) { return body.size() >= 2 && body[0] == '\\' && body[1] == letter; }
// An empty body counts as text; a leading backslash alone decides that a body is a command.
bool IsText(std::string_view body) { return body.empty() || body[0] != '\\'; }

bool StartAt(const TMessageLog& log, i32 pos) { return IsLogPageStart(log, pos) == 1; }

}  // namespace

TMessageLog& MessageLog() { return g_log; }
u8* GetBacklogBuffer() { return g_log.bytes; }

void CopyMessageLogBytes(u8* out) { std::memcpy(out, g_log.bytes, kMessageLogBytes); }

bool MessageLogParses(const u8* data, size_t size) {
  if (!data || size != static_cast<size_t>(kMessageLogBytes)) return false;
  i32 end = kMessageLogBytes;
  while (end >= 3) {
    const u32 len = LengthAt(data, end);
    if (len == 0) {
      // The zero fill: nothing before it but zeros.
      return std::all_of(data, data + end, [](u8 b) { return b == 0; });
    }
    if (len < 3 || data[end - 3] != 0) return false;
    const i32 start = end - static_cast<i32>(len);
    // An entry cut by the buffer's start is checked only in the part that remains.
    const i32 body_from = std::max(start, 0);
    // A second NUL inside the body would make the forward and backward reads disagree about where
    // the entry ends.
    if (std::memchr(data + body_from, 0, static_cast<size_t>(end - 3 - body_from))) return false;
    if (start < 0) return true;  // the oldest entry, cut when newer ones pushed it out
    end = start;
  }
  // Up to two bytes of an older entry can remain here; they are too few to hold an entry and are
  // accepted.
  return true;
}

bool RestoreMessageLogBytes(const u8* data, size_t size) {
  if (!MessageLogParses(data, size)) return false;
  std::memcpy(g_log.bytes, data, kMessageLogBytes);
  return true;
}

void ClearMessageLog() { std::memset(g_log.bytes, 0, sizeof g_log.bytes); }

void AppendLogEntry(TMessageLog& log, std::string_view body) {
  // Without a NUL, find returns npos and the whole body is kept.
  body = body.substr(0, body.find('\0'));
  if (body.size() > kMaxBody) body = body.substr(0, SjisCutLength(body, kMaxBody));
  const i32 total = static_cast<i32>(body.size()) + 3;
  // The ranges overlap, hence memmove. A 10-byte body makes total 13: bytes 13 to 39,999 move to
  // 0, and the entry starts at 39,987.
  std::memmove(log.bytes, log.bytes + total, static_cast<size_t>(kMessageLogBytes - total));
  u8* at = log.bytes + kMessageLogBytes - total;
  std::memcpy(at, body.data(), body.size());
  at[body.size()] = 0;
  at[body.size() + 1] = static_cast<u8>(total & 0xFF);
  at[body.size() + 2] = static_cast<u8>(total >> 8);
}

void AppendLogText(std::string_view text) {
  if (g_replay || g_suspend != 0) return;
  AppendLogEntry(g_log, text);
}

void AppendLogCommand(std::string_view command) {
  if (g_replay || g_suspend != 0) return;
  std::string body = "\\";
  body.append(command.substr(0, command.find('\0')));
  AppendLogEntry(g_log, body);
}

i32 GetLogSuspendCount() { return g_suspend; }
void SetLogSuspendCount(i32 count) { g_suspend = count; }
bool IsReplayRunning() { return g_replay; }
void SetReplayRunning(bool on) { g_replay = on; }

bool LogEntryAt(const TMessageLog& log, i32 pos, std::string_view* body, i32* size) {
  if (pos < 0 || pos >= kMessageLogBytes) return false;
  const u8* b = log.bytes;
  const void* nul = std::memchr(b + pos, 0, static_cast<size_t>(kMessageLogBytes - pos));
  if (!nul) return false;
  const i32 n = static_cast<i32>(static_cast<const u8*>(nul) - (b + pos));
  const i32 end = pos + n + 3;
  // The size test rejects positions that are not entry starts. In the zero fill n is 0 but the
  // stored size is 0, not 3; inside a body n comes out shorter than the stored size says.
  if (end > kMessageLogBytes || LengthAt(b, end) != static_cast<u32>(n + 3)) return false;
  if (body) *body = std::string_view(reinterpret_cast<const char*>(b + pos), static_cast<size_t>(n));
  if (size) *size = n + 3;
  return true;
}

bool LogEntryBefore(const TMessageLog& log, i32 end, i32* start) {
  if (end < 3 || end > kMessageLogBytes) return false;
  const u8* b = log.bytes;
  const u32 len = LengthAt(b, end);
  // The zero fill reads as length 0 and stops here, which is how backward walks find the oldest
  // entry.
  if (len < 3 || static_cast<i32>(len) > end || b[end - 3] != 0) return false;
  const i32 s = end - static_cast<i32>(len);
  if (std::memchr(b + s, 0, len - 3)) return false;
  *start = s;
  return true;
}

void SetLogWalkMode(TLogWalkMode mode) { g_mode = mode; }
TLogWalkMode GetLogWalkMode() { return g_mode; }

i32 IsLogPageStart(const TMessageLog& log, i32 pos) {
  if (pos < 0 || pos >= kMessageLogBytes) return -1;
  const u8* b = log.bytes;
  auto bare = [&](i32 p, char letter) { return p + 2 < kMessageLogBytes && b[p] == '\\' && b[p + 1] == letter && b[p + 2] == 0; };
  if (bare(pos, 'w')) return 1;
  // A bare one-letter command takes 5 bytes (two of body, the NUL and the size), so pos - 5 is
  // where such an entry just before this one would start.
  if (g_mode == TLogWalkMode::kBlock && bare(pos, 'n') && pos >= 5 &&
      (bare(pos - 5, 'p') || bare(pos - 5, 'n')))
    return 1;
  return 0;
}

i32 FindPrevLogStart(i32 pos) {
  if (pos == -1) g_mode = TLogWalkMode::kPage;
  if (pos == -2) g_mode = TLogWalkMode::kBlock;
  if (pos < -2 || pos > kMessageLogBytes) return pos;
  i32 end = pos < 0 ? kMessageLogBytes : pos;
  // A position of 40,000 also counts as the end, but keeps the current mode.
  const bool from_end = end == kMessageLogBytes;
  bool content = false;
  for (;;) {
    i32 start = 0;
    // Returning pos tells the caller that there was no earlier start; a mode set above stays set.
    if (!LogEntryBefore(g_log, end, &start)) return pos;
    // Away from the end, starts met before any text or \p belong to the group the walk began in
    // and are stepped over.
    if (StartAt(g_log, start) && (content || from_end)) return start;
    const std::string_view body(reinterpret_cast<const char*>(g_log.bytes + start), static_cast<size_t>(end - start - 3));
    if (IsText(body) || IsCommand(body, 'p')) content = true;
    end = start;
  }
}

i32 FindNextLogStart(i32 pos) {
  if (pos < 0 || pos >= kMessageLogBytes) return pos;
  std::string_view body;
  i32 size = 0;
  // body and size are reused by both loops below.
  if (!LogEntryAt(g_log, pos, &body, &size)) return pos;
  i32 q = pos + size;
  i32 found = -1;
  while (q < kMessageLogBytes) {
    if (!LogEntryAt(g_log, q, &body, &size)) return pos;
    if (StartAt(g_log, q)) {
      found = q;
      break;
    }
    q += size;
  }
  if (found < 0) return pos;
  // size still belongs to the entry at found. Moving on through later starts until text or \p
  // appears yields the last start of a group, the same one a backward walk stops at.
  for (q = found + size; q < kMessageLogBytes; q += size) {
    if (!LogEntryAt(g_log, q, &body, &size) || IsText(body) || IsCommand(body, 'p')) break;
    if (StartAt(g_log, q)) found = q;
  }
  return found;
}

}  // namespace quenor
