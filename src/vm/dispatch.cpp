// System-call registration by key and the dispatcher of the call instruction.
#include "vm/dispatch.h"

#include <cstdio>

#include "platform/sjis.h"
#include "vm/interp.h"
#include "vm/script_errors.h"
#include "vm/syscall_keys.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

// Registrations by the script's key (both keys of a shared handler), in an open-addressed table
// four times the size of the key table: a lookup is a multiply and usually one probe.
struct TRegistration {
  u32 key;  // 0: empty (no system call has key 0)
  TSyscallKind kind;
  TSyscallHandler handler;
};
constexpr u32 kRegistryBits = 11;
constexpr u32 kRegistrySize = 1u << kRegistryBits;
TRegistration g_registry[kRegistrySize];

inline u32 RegistrySlot(u32 key) { return (key * 0x9E3779B1u) >> (32 - kRegistryBits); }

TRegistration* FindRegistration(u32 key) {
  for (u32 i = RegistrySlot(key);; i = (i + 1) & (kRegistrySize - 1)) {
    TRegistration& r = g_registry[i];
    if (r.key == key || r.key == 0) return &r;
  }
}
std::vector<TRefusedRegistration>& Refused() {
  static std::vector<TRefusedRegistration> refused;
  return refused;
}

bool Refuse(u32 key, TSyscallKind kind, TRefusalReason reason) {
  Refused().push_back({key, kind, reason});
  return false;
}

const char* KindName(TSyscallKind kind) {
  switch (kind) {
    case TSyscallKind::kPlain: return "plain";
    case TSyscallKind::kWaiting: return "waiting";
    case TSyscallKind::kControl: return "control";
  }
  return "?";
}

}  // namespace

bool RegisterSyscall(u32 key, TSyscallHandler handler, TSyscallKind kind) {
  const TSyscallKeyEntry* entry = FindSyscallKey(key);
  if (!entry) return Refuse(key, kind, TRefusalReason::kUnknownKey);
  if (!handler) return Refuse(key, kind, TRefusalReason::kNoHandler);
  // The table fixes each key's kind: a waiting or control-transferring key registered as plain
  // would leave its arguments or its frame wrong on every call.
  if (kind != entry->kind) return Refuse(key, kind, TRefusalReason::kWrongKind);
  if (FindRegistration(entry->handler_key)->key != 0) return Refuse(key, kind, TRefusalReason::kAlreadyRegistered);
  // Every key that this handler serves (a shared pair has two).
  size_t n = 0;
  const TSyscallKeyEntry* table = GetSyscallKeyTable(&n);
  for (size_t i = 0; i < n; ++i)
    if (table[i].handler_key == entry->handler_key) *FindRegistration(table[i].key) = {table[i].key, kind, handler};
  return true;
}

void ClearSyscallRegistrations() {
  for (TRegistration& r : g_registry) r = TRegistration{};
  Refused().clear();
}

const std::vector<TRefusedRegistration>& GetRefusedRegistrations() { return Refused(); }

std::string DescribeRefusedRegistrations() {
  std::string out;
  for (const TRefusedRegistration& r : Refused()) {
    char head[48];
    std::snprintf(head, sizeof(head), "RegisterSyscall 0x%08X ", r.key);
    out += head;
    const char* name = SyscallNameOfKey(r.key);
    out += name ? name : "(unknown)";
    out += ": ";
    switch (r.reason) {
      case TRefusalReason::kUnknownKey: out += "not in the key table"; break;
      case TRefusalReason::kNoHandler: out += "no handler"; break;
      case TRefusalReason::kAlreadyRegistered: out += "already registered"; break;
      case TRefusalReason::kWrongKind:
        out += std::string("registered as ") + KindName(r.kind) + ", the table says " + KindName(SyscallKindOfKey(r.key));
        break;
    }
    out += "\n";
  }
  return out;
}

bool LookupSyscall(u32 key, TSyscallHandler* handler, TSyscallKind* kind) {
  if (key == 0) return false;
  const TRegistration* r = FindRegistration(key);
  if (r->key == 0) return false;
  if (handler) *handler = r->handler;
  if (kind) *kind = r->kind;
  return true;
}

u32 CountRefusedRegistrations() { return static_cast<u32>(Refused().size()); }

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
