// The table of every system-call key the compiled scripts use: key, name, owning subsystem,
// the keys that share one handler, and the kind of handler each key must have.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// How a handler cooperates with the dispatcher.
//  kPlain:   pushes exactly one result and returns 0; the dispatcher cleans up.
//  kWaiting: returns non-zero while the call is not finished (and then pushes nothing): the
//            dispatcher yields the thread (run state 1) and rewinds the IP over the whole
//            instruction, leaving the arguments in place; returns 0 after pushing its result.
//  kControl: cleans the stack itself (it receives the keep/drop flag), may push a frame or
//            change threads; the dispatcher returns as soon as it returns.
enum class TSyscallKind : u8 { kPlain = 0, kWaiting = 1, kControl = 2 };

struct TSyscallKeyEntry {
  u32 key;
  const char* name;
  u8 subsystem;       // 2 vm, 3 graphics, 4 audio, 5 shell, 6 mahjong
  u32 handler_key;    // the key whose handler serves this one (itself unless shared)
  TSyscallKind kind;  // the kind its handler must be registered with
};

// The whole table, sorted by key.
const TSyscallKeyEntry* GetSyscallKeyTable(size_t* count);
// The entry of a key, or nullptr.
const TSyscallKeyEntry* FindSyscallKey(u32 key);
// The name of a key, or nullptr.
const char* SyscallNameOfKey(u32 key);
// The key of a name (for names that two keys share, the lower key); false when unknown.
bool SyscallKeyOfName(std::string_view name, u32* key);
// The handler kind of a key (kPlain for a key not in the table).
TSyscallKind SyscallKindOfKey(u32 key);
// The key whose handler serves `key` (the lower key of a shared pair); `key` itself otherwise.
u32 SyscallHandlerKey(u32 key);

}  // namespace quenor
