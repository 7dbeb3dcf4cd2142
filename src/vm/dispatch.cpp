// System-call registration by key and the dispatcher of the call instruction.
#include "vm/dispatch.h"

#include <unordered_map>

#include "platform/sjis.h"
#include "vm/syscall_keys.h"

namespace quenor {
namespace {

struct TRegistration {
  TSyscallHandler handler;
  TSyscallKind kind;
};

std::unordered_map<u32, TRegistration>& Registry() {
  static std::unordered_map<u32, TRegistration> registry;
  return registry;
}
u32 g_refused = 0;

}  // namespace

bool RegisterSyscall(u32 key, TSyscallHandler handler, TSyscallKind kind) {
  const TSyscallKeyEntry* entry = FindSyscallKey(key);
  if (!entry || !handler) {
    ++g_refused;
    return false;
  }
  auto [it, inserted] = Registry().emplace(entry->handler_key, TRegistration{handler, kind});
  if (!inserted) {
    ++g_refused;
    return false;
  }
  return true;
}

void ClearSyscallRegistrations() {
  Registry().clear();
  g_refused = 0;
}

bool LookupSyscall(u32 key, TSyscallHandler* handler, TSyscallKind* kind) {
  auto it = Registry().find(SyscallHandlerKey(key));
  if (it == Registry().end()) return false;
  if (handler) *handler = it->second.handler;
  if (kind) *kind = it->second.kind;
  return true;
}

u32 CountRefusedRegistrations() { return g_refused; }

const char* UndefinedSyscallFormat() { return SJ("組み込み関数[%08X]は定義されていません"); }

i32 DispatchSyscall(TScriptThread&, u32, u32, bool) { return 0; }

}  // namespace quenor
