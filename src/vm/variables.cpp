// Variables: key rule, tables, hinted lookup, creation and by-name access.
#include "vm/variables.h"

#include <cstdlib>
#include <cstring>

#include "files/crc.h"
#include "platform/sjis.h"
#include "vm/fast_table.h"
#include "vm/thread.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace vm_detail {
// Keeps script variables as TValue slots searched by name hash: one table for eternal variables,
// one for globals and one in each thread, while locals are slots of the current thread's stack
// reached through the hint alone. FindVariable and CreateVariable choose the table from the kind;
// for eternal and global variables they try the index in the bytecode hint first, then search
// linearly and store the index found. By-name calls hash the name into a key and go the same way
// without a hint. A slot pointer can go stale when its table grows or is reset.
TVariableTable g_eternal_table;
TVariableTable g_global_table;
}  // namespace vm_detail
namespace {
TVariableTable& g_eternal = vm_detail::g_eternal_table;
TVariableTable& g_global = vm_detail::g_global_table;

u16 ReadHint(const u8* p) {
  u16 h;
  std::memcpy(&h, p, 2);
  return h;
}
// The index is cut to 16 bits, so 65536 is stored as 0; FindHinted compares hashes, so such a hint
// merely costs a linear search. Equal bytes are left alone, which also spares the CodeBytesWritten
// call.
void WriteHint(u8* p, i32 index) {
  const u16 h = static_cast<u16>(index);
  if (ReadHint(p) == h) return;
  std::memcpy(p, &h, 2);
  CodeBytesWritten(p, 2);
}

// Null for locals, which have no table, and for thread variables while no thread is current.
TVariableTable* TableOfKind(i16 kind) {
  switch (kind) {
    case kKindEternal: return GetEternalTable();
    case kKindGlobal: return GetGlobalTable();
    case kKindThread: return CurrentThread() ? &CurrentThread()->vars : nullptr;
    default: return nullptr;
  }
}

TValue* LocalSlot(u8* hint) {
  TScriptThread* t = CurrentThread();
  TCallFrame* f = CurrentFrame();
  if (!t || !f || !hint) return nullptr;
  // The hint is signed here, unlike the table index in FindHinted: with base 10, a hint of 3 gives
  // slot 13.
  i64 slot = static_cast<i64>(f->base) + static_cast<i16>(ReadHint(hint));
  // Locals lie between the frame base and its top; anything else is outside the frame.
  if (slot < 1 || slot >= f->top) return nullptr;
  return &t->stack[slot];
}

TValue* FindHinted(TVariableTable* t, u32 hash, u8* hint) {
  if (hint) {
    u16 h = ReadHint(hint);
    // The hash decides, so a hint left from before a table reset falls through to the search; the
    // count check keeps h inside the used slots.
    if (h < t->count && t->slots[h].hash == hash) return &t->slots[h];
  }
  i32 i = FindInTable(*t, hash);
  if (i < 0) return nullptr;
  if (hint) WriteHint(hint, i);
  return &t->slots[i];
}
}  // namespace

std::string FullVariableName(std::string_view name) {
  std::string s(name);
  const size_t first = SjisCharBytes(s);  // "@" is looked for after the first character, never in a trail byte
  // "@X" becomes "@X@GLOBAL", while "@X@F" stays as it is. The size test must come first, since
  // substr throws when its start lies past the end.
  if (s.size() <= first || SjisFind(std::string_view(s).substr(first), '@') == std::string::npos) s += "@GLOBAL";
  return s;
}

u32 VariableKey(std::string_view name) { return ComputeCrc32(FullVariableName(name)); }

int VariableScopeOfName(std::string_view name) {
  if (name.empty()) return -1;
  switch (name[0]) {
    case '#': return kKindEternal;
    case '@': return kKindGlobal;
    case '%': return kKindThread;
    case '_': return kKindLocal;
    default: return -1;
  }
}

// Overwrites the fields without releasing anything, so a table in use must go through
// FreeVariableTable first, as the resets do.
void InitVariableTable(TVariableTable* t, i32 capacity) {
  if (capacity < 16) capacity = 16;
  t->count = 0;
  t->capacity = capacity;
  t->slots = static_cast<TValue*>(VmAllocZeroed(static_cast<size_t>(capacity), sizeof(TValue)));
}

void FreeVariableTable(TVariableTable* t) {
  // Values are released while the array still exists; count then drops to 0, so a second call
  // finds nothing to release.
  for (i32 i = 0; i < t->count; ++i) ReleaseValue(&t->slots[i]);
  std::free(t->slots);
  t->slots = nullptr;
  t->count = t->capacity = 0;
}

// Does not look for an existing entry: callers search first, or the hash would be stored twice and
// FindInTable would keep returning the older slot.
TValue* AppendVariable(TVariableTable* t, u32 hash, i16 kind) {
  if (!t->slots) InitVariableTable(t);
  TValue* v = &t->slots[t->count];
  v->hash = hash;
  v->kind = kind;
  // An int owns no object, so ReleaseValue in CreateVariable has nothing to drop from a fresh
  // slot.
  SetInt(v, 0);
  ++t->count;
  // Growing after the append leaves room for the next call to write at slots[count] unchecked:
  // 1024 slots become 1280 when count reaches 1016.
  if (t->count >= t->capacity - 8) {
    i32 cap = t->capacity + 256;
    auto* s = static_cast<TValue*>(VmRealloc(t->slots, sizeof(TValue) * static_cast<size_t>(cap)));
    std::memset(s + t->capacity, 0, sizeof(TValue) * 256);
    t->slots = s;
    t->capacity = cap;
  }
  // Taken afresh from the table because the realloc may have moved the array and left v dangling.
  return &t->slots[t->count - 1];
}

i32 FindInTable(const TVariableTable& t, u32 hash) {
  for (i32 i = 0; i < t.count; ++i)
    if (t.slots[i].hash == hash) return i;
  return -1;
}

TVariableTable* GetEternalTable() {
  if (!g_eternal.slots) InitVariableTable(&g_eternal);
  return &g_eternal;
}

TVariableTable* GetGlobalTable() {
  if (!g_global.slots) InitVariableTable(&g_global);
  return &g_global;
}

void ResetGlobalVariables() {
  FreeVariableTable(&g_global);
  InitVariableTable(&g_global);
}

void ResetEternalVariables() {
  FreeVariableTable(&g_eternal);
  InitVariableTable(&g_eternal);
}

TValue* FindVariable(const TValue& key, u8* hint) {
  if (key.kind == kKindLocal) return LocalSlot(hint);
  TVariableTable* t = TableOfKind(key.kind);
  if (!t) return nullptr;
  if (key.kind == kKindThread) {
    i32 i = FindInTable(*t, key.hash);
    return i < 0 ? nullptr : &t->slots[i];
  }
  return FindHinted(t, key.hash, hint);
}

TValue* FindVariableByHash(u32 hash) {
  for (TVariableTable* t : {GetEternalTable(), GetGlobalTable()}) {
    i32 i = FindInTable(*t, hash);
    if (i >= 0) return &t->slots[i];
  }
  if (CurrentThread()) {
    i32 i = FindInTable(CurrentThread()->vars, hash);
    if (i >= 0) return &CurrentThread()->vars.slots[i];
  }
  return nullptr;
}

TValue* FindGlobalVariable(u32 hash) {
  for (TVariableTable* t : {GetEternalTable(), GetGlobalTable()}) {
    i32 i = FindInTable(*t, hash);
    if (i >= 0) return &t->slots[i];
  }
  return nullptr;
}

TValue* CreateVariable(const TValue& value, u8* hint) {
  TValue* slot = nullptr;
  if (value.kind == kKindLocal) {
    slot = LocalSlot(hint);
    if (!slot) return nullptr;
  } else {
    TVariableTable* t = TableOfKind(value.kind);
    if (!t) return nullptr;
    if (value.kind == kKindThread) {
      i32 i = FindInTable(*t, value.hash);
      slot = i >= 0 ? &t->slots[i] : AppendVariable(t, value.hash, value.kind);
    } else {
      slot = FindHinted(t, value.hash, hint);
      if (!slot) {
        // Written before the append, while count is still the index that the new slot will take.
        if (hint) WriteHint(hint, t->count);
        slot = AppendVariable(t, value.hash, value.kind);
      }
    }
  }
  // The old object is released before its pointer is overwritten. If both are the same object, the
  // reference that value brings keeps it alive. The null returns above come earlier, so there the
  // caller still owns its reference.
  ReleaseValue(slot);
  *slot = value;
  return slot;
}

// Locals give null because their position comes from a hint, which a name cannot supply.
TValue* FindVariableByName(std::string_view name) {
  int scope = VariableScopeOfName(name);
  if (scope < 0 || scope == kKindLocal) return nullptr;
  TValue key{};
  key.hash = VariableKey(name);
  key.kind = static_cast<i16>(scope);
  return FindVariable(key, nullptr);
}

i32 GetVariableIntByName(std::string_view name, i32 dflt) {
  TValue* v = FindVariableByName(name);
  if (!v) return dflt;
  if (v->type == kTypeInt) return v->payload.i;
  if (v->type == kTypeFloat) return FloatToIntTrunc(v->payload.f);
  return dflt;
}

float GetVariableFloatByName(std::string_view name, float dflt) {
  TValue* v = FindVariableByName(name);
  if (!v) return dflt;
  if (v->type == kTypeInt) return static_cast<float>(v->payload.i);
  if (v->type == kTypeFloat) return v->payload.f;
  return dflt;
}

std::string GetVariableStringByName(std::string_view name) {
  TValue* v = FindVariableByName(name);
  if (!v || v->type != kTypeString || !v->payload.s) return std::string();
  return std::string(v->payload.s->text, StringLength(v->payload.s));
}

bool SetVariableValueByName(std::string_view name, const TValue& value) {
  int scope = VariableScopeOfName(name);
  if (scope < 0 || scope == kKindLocal || (scope == kKindThread && !CurrentThread())) {
    // The reference was handed over even when the name is refused, so it is dropped here, through
    // a copy because value is const.
    TValue tmp = value;
    ReleaseValue(&tmp);
    return false;
  }
  TValue v = value;
  v.hash = VariableKey(name);
  v.kind = static_cast<i16>(scope);
  return CreateVariable(v, nullptr) != nullptr;
}

bool SetVariableIntByName(std::string_view name, i32 x) {
  TValue v{};
  SetInt(&v, x);
  return SetVariableValueByName(name, v);
}

bool SetVariableFloatByName(std::string_view name, float f) {
  TValue v{};
  SetFloat(&v, f);
  return SetVariableValueByName(name, v);
}

bool SetVariableStringByName(std::string_view name, std::string_view text) {
  TValue v{};
  v.type = kTypeString;
  // The new string's single reference moves into the variable, or is dropped by
  // SetVariableValueByName when it refuses the name.
  v.payload.s = NewStringBytes(text.data(), text.size());
  return SetVariableValueByName(name, v);
}

}  // namespace quenor
