// System-call dispatch: handler kinds, registration by key, and the call instruction's clean-up.
#pragma once
#include "platform/types.h"

namespace quenor {

struct TScriptThread;

// How a handler cooperates with the dispatcher.
//  kPlain:   pushes exactly one result and returns 0; the dispatcher cleans up.
//  kWaiting: returns non-zero while the call is not finished (and then pushes nothing): the
//            dispatcher yields the thread (run state 1) and rewinds the IP over the whole
//            instruction, leaving the arguments in place; returns 0 after pushing its result.
//  kControl: cleans the stack itself (it receives the keep/drop flag), may push a frame or
//            change threads; the dispatcher returns as soon as it returns.
enum class TSyscallKind : u8 { kPlain = 0, kWaiting = 1, kControl = 2 };

// Every handler has the same shape: the argument count of the instruction and its drop flag
// (true for the drop form 0x835). Arguments lie on the current thread's stack, first on top.
using TSyscallHandler = i32 (*)(i32 argc, bool drop);

// Size of the system-call instruction: opcode u16, key u32, argc s16.
constexpr u32 kSyscallInstructionBytes = 8;

// Registers the handler of a key. Each subsystem registers its own keys from its own module
// at start-up. Returns false (and registers nothing) when the key is not in the key table or
// already has a handler; such mistakes are recorded for CheckSyscallRegistrations().
bool RegisterSyscall(u32 key, TSyscallHandler handler, TSyscallKind kind);

// Removes every registration (tests, orderly release).
void ClearSyscallRegistrations();

// The handler and kind of a key; false when nothing is registered for it.
bool LookupSyscall(u32 key, TSyscallHandler* handler, TSyscallKind* kind);

// Number of registration attempts refused since the last clear (unknown or repeated keys).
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
