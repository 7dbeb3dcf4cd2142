// Lookups in the system-call key table (by key, by name, shared handlers).
#include "vm/syscall_keys.h"

#include <algorithm>

namespace quenor {

extern const TSyscallKeyEntry kSyscallKeyTable[];
extern const size_t kSyscallKeyCount;

const TSyscallKeyEntry* GetSyscallKeyTable(size_t* count) {
  if (count) *count = kSyscallKeyCount;
  return kSyscallKeyTable;
}

const TSyscallKeyEntry* FindSyscallKey(u32 key) {
  const TSyscallKeyEntry* end = kSyscallKeyTable + kSyscallKeyCount;
  const TSyscallKeyEntry* it =
      std::lower_bound(kSyscallKeyTable, end, key, [](const TSyscallKeyEntry& e, u32 k) { return e.key < k; });
  return (it != end && it->key == key) ? it : nullptr;
}

const char* SyscallNameOfKey(u32 key) {
  const TSyscallKeyEntry* e = FindSyscallKey(key);
  return e ? e->name : nullptr;
}

bool SyscallKeyOfName(std::string_view name, u32* key) {
  // The table is sorted by key, so the first match is the lower key of a shared name.
  for (size_t i = 0; i < kSyscallKeyCount; ++i) {
    if (name == kSyscallKeyTable[i].name) {
      if (key) *key = kSyscallKeyTable[i].key;
      return true;
    }
  }
  return false;
}

TSyscallKind SyscallKindOfKey(u32 key) {
  const TSyscallKeyEntry* e = FindSyscallKey(key);
  return e ? e->kind : TSyscallKind::kPlain;
}

u32 SyscallHandlerKey(u32 key) {
  const TSyscallKeyEntry* e = FindSyscallKey(key);
  return e ? e->handler_key : key;
}

}  // namespace quenor
