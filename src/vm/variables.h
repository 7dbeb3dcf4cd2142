// Script variables in four scopes: name keys, the eternal and global tables, lookup with the
// slot hint carried in the bytecode, creation, and by-name access for native code.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"
#include "vm/value.h"

namespace quenor {

// A table of variables kept in creation order and searched by name hash.
struct TVariableTable {
  i32 count = 0;
  i32 capacity = 0;
  TValue* slots = nullptr;
};

constexpr i32 kInitialVariableCapacity = 1024;

// Full name rule: "@GLOBAL" is appended when no "@" follows the first character.
std::string FullVariableName(std::string_view name);
// CRC-32 of the full name (names are hashed as written).
u32 VariableKey(std::string_view name);
// Scope of a name from its sigil ("#" eternal, "@" global, "%" thread, "_" local), -1 otherwise.
int VariableScopeOfName(std::string_view name);

// Table services. A table starts empty with capacity `capacity`.
void InitVariableTable(TVariableTable* t, i32 capacity = kInitialVariableCapacity);
void FreeVariableTable(TVariableTable* t);  // releases every variable and the array
// Appends a new int-0 slot with `hash` and `kind` (grows by 256 when count reaches capacity-8).
TValue* AppendVariable(TVariableTable* t, u32 hash, i16 kind);
// Linear search by hash; -1 when absent.
i32 FindInTable(const TVariableTable& t, u32 hash);

TVariableTable* GetEternalTable();
TVariableTable* GetGlobalTable();
// The two tables as they stand, for lookups by hint (a table not made yet holds no slot).
namespace vm_detail {
extern TVariableTable g_eternal_table;
extern TVariableTable g_global_table;
}  // namespace vm_detail
inline const TVariableTable& PeekTableOfScope(int scope) {
  return scope == 0 ? vm_detail::g_eternal_table : vm_detail::g_global_table;
}
// Frees every global (runtime reset) / eternal (orderly release) variable and re-creates the table.
void ResetGlobalVariables();
void ResetEternalVariables();

// The slot hint lives inside the loaded code (two bytes, possibly unaligned); `hint` points at
// it, or is null. Eternal/global lookups read it as an unsigned index and rewrite it; locals use
// it as the slot number above the frame base (bounded by the frame's top); thread variables ignore it.
TValue* FindVariable(const TValue& key, u8* hint);
TValue* FindVariableByHash(u32 hash);   // eternal, then global, then current thread
TValue* FindGlobalVariable(u32 hash);   // eternal, then global
// Finds or appends the variable for value's hash and kind, releases its old payload and stores
// the four words of `value` (the caller's reference moves in). Null only for a local slot
// outside the frame.
TValue* CreateVariable(const TValue& value, u8* hint);

// By-name access for native code (mahjong bridge, variables-by-name calls). The name carries its
// sigil; a missing variable reads as the default. Set* create the variable when absent.
TValue* FindVariableByName(std::string_view name);
i32 GetVariableIntByName(std::string_view name, i32 dflt = 0);
float GetVariableFloatByName(std::string_view name, float dflt = 0.0f);
std::string GetVariableStringByName(std::string_view name);
bool SetVariableIntByName(std::string_view name, i32 x);
bool SetVariableFloatByName(std::string_view name, float f);
bool SetVariableStringByName(std::string_view name, std::string_view text);
// Stores `value` (reference handed over) under the name's key and scope.
bool SetVariableValueByName(std::string_view name, const TValue& value);

}  // namespace quenor
