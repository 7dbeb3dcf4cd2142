// System-call registration by key and the dispatcher of the call instruction.
#include "vm/dispatch.h"

#include <unordered_map>

#include "platform/sjis.h"
#include "vm/interp.h"
#include "vm/script_errors.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"
#include "vm/value.h"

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

namespace {

// Brings the current stack top to `want`: extra slots are released, missing ones become int 0
// (so a handler that pushed nothing still leaves a result of its own, and the clean-up never
// takes an argument or a slot below the call for the result).
void SettleTop(i32 want) {
  TCallFrame* f = CurrentFrame();
  while (f->top > want) StackPop();
  while (f->top < want) StackPushInt(0);
}

}  // namespace

i32 DispatchSyscall(TScriptThread& thread, u32 key, u32 argc_in, bool keep) {
  TCallFrame* frame = ThreadFrame(&thread);
  const bool drop = !keep;
  i32 argc = static_cast<i32>(argc_in);
  if (argc < 0 || argc > frame->top - frame->base) {
    ReportScriptError(SJ("組み込み関数[%08X]の引数の数(%d)が正しくありません"), key, argc);
    argc = 0;
  }
  const i32 base = frame->top - argc;

  TSyscallHandler handler = nullptr;
  TSyscallKind kind = TSyscallKind::kPlain;
  if (!LookupSyscall(key, &handler, &kind)) {
    ReportScriptError(UndefinedSyscallFormat(), key);
    SettleTop(base + argc);
    StackPushInt(0);
    StackDropRange(base, CurrentFrame()->top, drop);
    return GetRunState();
  }

  switch (kind) {
    case TSyscallKind::kControl:
      handler(argc, drop);
      return GetRunState();
    case TSyscallKind::kWaiting:
      if (handler(argc, drop) != 0) {
        // Not finished: the arguments stay where they are and the same instruction runs
        // again on the thread's next turn.
        SettleTop(base + argc);
        RewindIp(kSyscallInstructionBytes);
        SetRunState(kRunYield);
        return kRunYield;
      }
      break;
    case TSyscallKind::kPlain:
      handler(argc, drop);
      break;
  }
  if (CurrentFrame()->top < base + argc + 1) SettleTop(base + argc + 1);
  StackDropRange(base, CurrentFrame()->top, drop);
  return GetRunState();
}

}  // namespace quenor
