// The external debugger link: attach from the command line, breakpoints, stops before script
// lines with steps by depth, and the variable queries and stores a debugger makes while the
// engine waits. The debugger is another process of the same user; it is named by its process id,
// its endpoint is the one platform/ipc.h gives that id, and it talks to ours.
#pragma once
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/types.h"

namespace quenor {

struct TValue;

constexpr int kMaxBreakpoints = 64;

// Messages beyond the base set, served by the same hook:
// while stopped, stop at the next line at a shallower depth (out of the current call), then release.
constexpr u32 kMsgDebugStepOut = 0xA014;

// WM_COPYDATA record kinds (dwData). The engine sends stop records, value records and string
// data; a debugger sends set records.
constexpr u64 kDebugStopRecord = 0;
constexpr u64 kDebugValueRecord = 1;
constexpr u64 kDebugStringData = 2;
constexpr u64 kDebugSetRecord = 3;

// Stop record, 72 bytes: char[64] object name (cut to 63, NUL-terminated, zero-filled),
// u32 reserved (0), i32 line at offset 68.
constexpr size_t kDebugStopRecordSize = 72;
// Value record, 16 bytes: u32 name hash, u32 type, u32 storage kind, u32 payload. The payload of
// a string or an array is an id that stays valid until the engine next goes on from a stop.
constexpr size_t kDebugValueRecordSize = 16;
// Set record, 16 bytes and then the text of a string: u32 name hash (or, with storage kind 3,
// the local slot number of the stopped frame), u32 type (0 int, 1 float, 2 string), u32 storage
// kind (3 a local slot; anything else the variable found by hash alone), u32 payload (the int or
// the float's bits; unused for a string, whose bytes follow up to the record's end or a NUL).
constexpr size_t kDebugSetRecordSize = 16;
// String data is sent in full up to this many bytes (the NUL included); a longer string is cut.
constexpr u32 kDebugStringDataMax = 65536;

struct TDebugStopRecord {
  char object_name[64] = {};
  u32 reserved = 0;
  i32 line = 0;
};
struct TDebugValueRecord {
  u32 hash = 0;
  u32 type = 0;
  u32 kind = 0;
  u32 payload = 0;
};
struct TDebugSetRecord {
  u32 hash_or_slot = 0;
  u32 type = 0;
  u32 kind = 0;
  u32 payload = 0;
  std::string text;
};

// The wire forms, little-endian, field by field. Decoders refuse a record of the wrong size.
std::string EncodeDebugStopRecord(const TDebugStopRecord& r);
bool DecodeDebugStopRecord(std::string_view bytes, TDebugStopRecord* out);
std::string EncodeDebugValueRecord(const TDebugValueRecord& r);
bool DecodeDebugValueRecord(std::string_view bytes, TDebugValueRecord* out);
std::string EncodeDebugSetRecord(const TDebugSetRecord& r);
bool DecodeDebugSetRecord(std::string_view bytes, TDebugSetRecord* out);

// Start-up calls this once with the command line (after the main window exists): "/DEBUG:"
// followed by at most 13 characters read as a decimal number names the debugger's process.
// Nothing happens without it, with 0, or when that debugger cannot be reached. Otherwise the
// engine links to it, announces itself (0xA000, then 0xA002 once its breakpoints are cleared),
// and waits (pumping) until the debugger releases it; after about 10 s of silence it asks
// whether to wait another 10 s, and No ends the program with exit code 1. When released, the
// first script line to run stops. A debugger that goes away releases the engine.
void AttachDebugger(const char* command_line);
// The debugger's process id; 0 when none is attached.
u32 GetDebuggerWindow();
// Before each script line (the line opcode, while a debugger is attached): stops when a step
// or a breakpoint says so and keeps the window alive until the debugger releases the engine.
void DebuggerLineCheck(const char* object_name, i32 line);
// The message hook on the main window that serves the debugger's commands.
int DebuggerHook(WindowId window, u32 msg, u64 wParam, i64 lParam);
// At exit: says goodbye to the debugger (bounded) and drops the link.
void DetachDebugger();

// State, for tests and tools.
bool IsDebuggerStopped();
int GetBreakpointCount();
// Links to a debugger endpoint at `path` as if the command line had named it, without the
// attach wait (tests drive the wait themselves with AttachDebugger).
bool LinkDebuggerForTests(const std::string& path, u32 id);
void ResetDebuggerForTests();

}  // namespace quenor
