// Registration of a graphics call family's keys.
#include "graphics/gfx_args.h"

#include "vm/dispatch.h"
#include "vm/syscall_keys.h"

namespace quenor::gfx {

void RegisterCallList(const TCallEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    u32 key;
    if (SyscallKeyOfName(entries[i].name, &key)) RegisterSyscall(key, entries[i].handler, SyscallKindOfKey(key));
  }
}

}  // namespace quenor::gfx
