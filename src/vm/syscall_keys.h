// The table of every system-call key the compiled scripts use: key, name, owning subsystem,
// and the keys that share one handler.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/types.h"

namespace quenor {

struct TSyscallKeyEntry {
  u32 key;
  const char* name;
  u8 subsystem;     // 2 vm, 3 graphics, 4 audio, 5 shell, 6 mahjong
  u32 handler_key;  // the key whose handler serves this one (itself unless shared)
};

// The whole table, sorted by key.
const TSyscallKeyEntry* GetSyscallKeyTable(size_t* count);
// The entry of a key, or nullptr.
const TSyscallKeyEntry* FindSyscallKey(u32 key);
// The name of a key, or nullptr.
const char* SyscallNameOfKey(u32 key);
// The key of a name (for names that two keys share, the lower key); false when unknown.
bool SyscallKeyOfName(std::string_view name, u32* key);
// The key whose handler serves `key` (the lower key of a shared pair); `key` itself otherwise.
u32 SyscallHandlerKey(u32 key);

}  // namespace quenor
