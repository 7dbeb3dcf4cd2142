// The message log (backlog): the 40,000-byte buffer filled from its end with the message texts
// and text commands as they were shown, its page and block starts, the walks back and forth,
// and the byte image that save files carry.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/types.h"

namespace quenor {

constexpr i32 kMessageLogBytes = 40000;

// An entry is its body (a message text, or "\" and a text command), a 0 byte and the entry's
// total size (body + 3) as a little-endian u16 in its last two bytes. The newest entry ends at
// the buffer's last byte; the bytes before the oldest entry are 0.
struct TMessageLog {
  u8 bytes[kMessageLogBytes];
};

// The live log.
TMessageLog& MessageLog();

// --- the log as bytes, for save files ---
// The live buffer itself (40,000 bytes).
u8* GetBacklogBuffer();
// Copies the live log's 40,000 bytes out.
void CopyMessageLogBytes(u8* out);
// Replaces the live log with `size` bytes read from a save file. Refused (false, the live log
// unchanged) unless `size` is exactly 40,000 and the entries parse from the end back to the
// zero fill or to a cut oldest entry (each length at least 3 and its body a NUL-terminated
// text without other NULs).
bool RestoreMessageLogBytes(const u8* data, size_t size);
// True when the bytes hold a log that RestoreMessageLogBytes accepts.
bool MessageLogParses(const u8* data, size_t size);
// The runtime reset and backlog_clear: all 40,000 bytes 0.
void ClearMessageLog();

// --- appending ---
// Appends one entry: the buffer moves the entry's size towards its start (the oldest bytes are
// lost) and the entry fills its end. A body with a NUL ends there; bodies over 1,024 bytes are
// cut (never inside a character). Appends nothing while a replay runs or logging is suspended.
void AppendLogText(std::string_view text);
// "\" + the command.
void AppendLogCommand(std::string_view command);
// The same without the replay and suspend test.
void AppendLogEntry(TMessageLog& log, std::string_view body);

// Nothing is appended while the count is non-zero (backlog_suspend / backlog_resume).
i32 GetLogSuspendCount();
void SetLogSuspendCount(i32 count);
// The replay-running flag, read by the message layout and the text commands.
bool IsReplayRunning();
void SetReplayRunning(bool on);

// --- reading entries ---
// The body of the entry starting at `pos` and its size, when an entry parses there (its NUL
// inside the buffer and its length field equal to body + 3); false otherwise.
bool LogEntryAt(const TMessageLog& log, i32 pos, std::string_view* body, i32* size);
// The start of the entry that ends at `end` (end > 0), when it parses; false at the zero fill,
// below position 3, for a cut entry (its start would lie before the buffer) and for bytes that
// do not parse.
bool LogEntryBefore(const TMessageLog& log, i32 end, i32* start);

// Walk modes: page (starts are \w entries) and block (also \n after \p or \n).
enum class TLogWalkMode : u8 { kPage = 1, kBlock = 0 };
void SetLogWalkMode(TLogWalkMode mode);
TLogWalkMode GetLogWalkMode();

// 1 when the entry at `pos` starts a page (or a block, in block mode); 0 for any other
// entry; -1 for a position outside 0..39,999.
i32 IsLogPageStart(const TMessageLog& log, i32 pos);
// The start before `pos` (-1: page mode from the end; -2: block mode from the end; others
// keep the mode): the first start with text or \p after it, or the first start at all when the
// walk began at the end; `pos` unchanged when the walk meets the zero fill, a cut entry or a
// position below 3.
i32 FindPrevLogStart(i32 pos);
// The start after `pos` (-1 stands for the end): the first start after the entry at pos, then
// further starts among the command entries (other than \p) that follow it; `pos` unchanged
// when there is none or the entry at pos does not parse.
i32 FindNextLogStart(i32 pos);

// Registers the backlog system calls (walks, counts, replay, drop, suspend, clear).
void RegisterBacklogSyscalls();

}  // namespace quenor
