// Registration of the VM core's own system calls: threads and the object calls and gotos.
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"

namespace quenor {

// Resolves each built-in name to its key and hands handler and kind to RegisterSyscall, which
// DispatchSyscall later looks up by key.
void RegisterVmCoreSyscalls() {
  struct Entry {
    const char* name;
    TSyscallHandler handler;
    // Must equal the key table's kind or registration is refused; for kControl the dispatcher
    // leaves arguments and result to the handler.
    TSyscallKind kind;
  };
  const Entry entries[] = {
      {"thread_start", SysThreadStart, TSyscallKind::kWaiting},
      {"thread_start_child", SysThreadStartChild, TSyscallKind::kWaiting},
      {"object_call", SysObjectCall, TSyscallKind::kControl},
      {"object_call_b", SysObjectCall, TSyscallKind::kControl},
      {"object_call_func", SysObjectCallFunc, TSyscallKind::kControl},
      {"object_call_funcname", SysObjectCallFuncname, TSyscallKind::kControl},
      {"object_goto", SysObjectGoto, TSyscallKind::kControl},
      {"func_goto", SysFuncGoto, TSyscallKind::kControl},
  };
  for (const Entry& e : entries) {
    u32 key;
    // A name without a key is skipped unrecorded; RegisterSyscall's own refusals stay listed in
    // GetRefusedRegistrations.
    if (SyscallKeyOfName(e.name, &key)) RegisterSyscall(key, e.handler, e.kind);
  }
}

}  // namespace quenor
