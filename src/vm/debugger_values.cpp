// The debugger's view of script variables: value records, ids that stand for strings and arrays,
// the local slots of the stopped frame, and stores from a debugger's set records.
#include <map>

#include "vm/debugger.h"
#include "vm/debugger_internal.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace quenor {
namespace {

// A string or an array shown to the debugger is named by an id, never by its address; the id
// holds a reference, so the object lives as long as the debugger may ask for it.
std::map<u32, TValue> g_ids;
u32 g_next_id = 1;
constexpr size_t kMaxIds = 4096;

u32 IdFor(const TValue& v) {
  if (g_ids.size() >= kMaxIds) ReleaseDebugValueIds();
  const u32 id = g_next_id++;
  if (g_next_id == 0) g_next_id = 1;
  TValue copy{};
  CopyValue(&copy, v);
  g_ids[id] = copy;
  return id;
}

u32 PayloadWord(const TValue& v) {
  if (IsObjectType(v.type)) return IdFor(v);
  return static_cast<u32>(v.payload.raw & 0xFFFFFFFFu);
}

// The thread the engine stopped in; none while it runs (the current thread may then be
// anything, or freed).
TScriptThread* StoppedThread(bool stopped) {
  if (!stopped || !CurrentFrame()) return nullptr;
  return IsThreadLive(CurrentThread());
}

TValue* ByHash(u32 hash, bool stopped) {
  if (TValue* v = FindGlobalVariable(hash)) return v;
  TScriptThread* t = StoppedThread(stopped);
  if (!t) return nullptr;
  const i32 i = FindInTable(t->vars, hash);
  return i < 0 ? nullptr : &t->vars.slots[i];
}

// A slot of the stopped frame, counted from its base; only slots that hold live values.
TValue* LocalSlot(i32 slot, bool stopped) {
  TScriptThread* t = StoppedThread(stopped);
  if (!t) return nullptr;
  const TCallFrame* f = CurrentFrame();
  const i64 at = static_cast<i64>(f->base) + slot;
  if (at < 0 || at >= f->top || at >= t->stack_capacity) return nullptr;
  return &t->stack[at];
}

void SendValue(const TValue& v) {
  TDebugValueRecord r;
  r.hash = v.hash;
  r.type = static_cast<u32>(static_cast<i32>(v.type));
  r.kind = static_cast<u32>(static_cast<i32>(v.kind));
  r.payload = PayloadWord(v);
  PostDebugRecord(kDebugValueRecord, EncodeDebugValueRecord(r));
}

}  // namespace

i64 SendVariableByHash(u32 hash, bool stopped) {
  const TValue* v = ByHash(hash, stopped);
  if (!v) return -1;
  SendValue(*v);
  return 0;
}

i64 VariableWordByHash(u32 hash, bool stopped) {
  const TValue* v = ByHash(hash, stopped);
  return v ? static_cast<i32>(PayloadWord(*v)) : 0;
}

void SendLocalSlot(i32 slot, bool stopped) {
  if (const TValue* v = LocalSlot(slot, stopped)) SendValue(*v);
}

i64 LocalSlotWord(i32 slot, bool stopped) {
  const TValue* v = LocalSlot(slot, stopped);
  return v ? static_cast<i32>(PayloadWord(*v)) : 0;
}

void SendStringData(u32 id) {
  auto it = g_ids.find(id);
  if (it == g_ids.end() || it->second.type != kTypeString || !it->second.payload.s) return;
  const TStringObj* s = it->second.payload.s;
  const size_t size = s->size > 0 ? static_cast<size_t>(s->size) : 0;
  std::string data(s->text, size < kDebugStringDataMax ? size : kDebugStringDataMax);
  if (!data.empty()) data.back() = '\0';
  PostDebugRecord(kDebugStringData, data);
}

i64 StoreFromSetRecord(std::string_view bytes, bool stopped) {
  TDebugSetRecord r;
  if (!stopped || !DecodeDebugSetRecord(bytes, &r)) return -1;
  TValue* v = r.kind == static_cast<u32>(kKindLocal) ? LocalSlot(static_cast<i32>(r.hash_or_slot), stopped)
                                                     : ByHash(r.hash_or_slot, stopped);
  // Only a value of the variable's own type: the script's code expects it there.
  if (!v || r.type > static_cast<u32>(kTypeString) || static_cast<u32>(v->type) != r.type) return -1;
  switch (v->type) {
    case kTypeInt: SetInt(v, static_cast<i32>(r.payload)); break;
    case kTypeFloat: SetFloatBits(v, r.payload); break;
    default: {
      TStringObj* s = NewStringBytes(r.text.data(), r.text.size());
      ReleaseValue(v);
      v->type = kTypeString;
      v->payload.raw = 0;
      v->payload.s = s;
      break;
    }
  }
  return 0;
}

void ReleaseDebugValueIds() {
  for (auto& [id, v] : g_ids) ReleaseValue(&v);
  g_ids.clear();
}

}  // namespace quenor
