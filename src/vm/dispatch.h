// System-call dispatch: handler kinds, registration by key, and the call instruction's clean-up.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"
#include "vm/syscall_keys.h"

namespace quenor {

struct TScriptThread;

// TSyscallKind (plain, waiting, control-transferring) is declared with the key table, which
// fixes the kind of every key.

// Every handler has the same shape: the argument count of the instruction and its drop flag
// (true for the drop form 0x835). Arguments lie on the current thread's stack, first on top.
using TSyscallHandler = i32 (*)(i32 argc, bool drop);

// Size of the system-call instruction: opcode u16, key u32, argc s16.
constexpr u32 kSyscallInstructionBytes = 8;

// Registers the handler of a key. Each subsystem registers its own keys from its own module
// at start-up. `kind` must be the kind the key table gives the key. Returns false (and
// registers nothing) when the key is not in the table, the handler is null, the key already
// has a handler, or the kind differs from the table's; each such refusal is recorded.
bool RegisterSyscall(u32 key, TSyscallHandler handler, TSyscallKind kind);

enum class TRefusalReason : u8 { kUnknownKey, kNoHandler, kAlreadyRegistered, kWrongKind };
struct TRefusedRegistration {
  u32 key;
  TSyscallKind kind;  // the kind the caller asked for
  TRefusalReason reason;
};
// Refused registrations since the last clear, in the order they were attempted.
const std::vector<TRefusedRegistration>& GetRefusedRegistrations();
// One line per refusal ("RegisterSyscall 0x........ name: reason"), empty when none.
std::string DescribeRefusedRegistrations();

// Removes every registration (tests, orderly release).
void ClearSyscallRegistrations();

// The handler and kind of a key; false when nothing is registered for it.
bool LookupSyscall(u32 key, TSyscallHandler* handler, TSyscallKind* kind);

// Number of registration attempts refused since the last clear.
u32 CountRefusedRegistrations();

// Runs one system-call instruction in `thread` (the current thread, whose current frame's IP
// already points past the instruction's operands). `keep` is true for 0x834 (keep the result)
// and false for 0x835 (drop it). `argc` is the instruction's s16 count as read (a negative
// count arrives as a large value). Returns the run state the call leaves: 1 when a waiting
// handler is not finished (the IP has been moved back over the instruction), otherwise the
// run state as the handler left it. A count that reaches below the frame's base is reported
// and treated as 0.
i32 DispatchSyscall(TScriptThread& thread, u32 key, u32 argc, bool keep);

// The error text an unknown (or not yet handled) key reports, with the key as %08X.
const char* UndefinedSyscallFormat();

}  // namespace quenor
