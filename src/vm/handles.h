// The handle table: 32-bit ids that scripts hold for pages, sprites, text files and movie
// textures, validated on every use and allocated deterministically.
#pragma once
#include "platform/types.h"

namespace quenor {

enum class HandleKind : u8 { kNone = 0, kPage = 1, kSprite = 2, kTextFile = 3, kMovieTexture = 4 };

// First id handed out after ClearHandleTable(); ids are never 0 and never negative as i32.
// The base is high so that small integers a script passes by mistake are never live handles.
constexpr u32 kFirstHandleId = 0x00010000;

// Allocates the next id for `object`. Ids count up from the last one handed out and skip ids
// still live, so a freed id is not handed out again until the counter wraps (after 0x7FFFFFFF,
// back to kFirstHandleId).
// Returns 0 only when every id is live.
u32 AllocHandle(HandleKind kind, void* object);

// The object of a live id of that kind, or nullptr (unknown, freed, or another kind).
void* LookupHandle(u32 id, HandleKind kind);
template <class T>
T* LookupHandleAs(u32 id, HandleKind kind) {
  return static_cast<T*>(LookupHandle(id, kind));
}

// Kind of a live id, kNone when it is not live.
HandleKind GetHandleKind(u32 id);

// Frees an id; unknown ids are ignored.
void FreeHandle(u32 id);

// Records the current counter as the post-init value (after "$init@GLOBAL" has run).
void MarkHandlesPostInit();
// Runtime reset: the counter returns to the post-init value (or kFirstHandleId before
// MarkHandlesPostInit); live ids stay live. Callers free their own objects first.
void ResetHandleCounter();
// Forgets every id and the post-init mark (orderly release, tests).
void ClearHandleTable();

// Number of live ids of a kind (kNone: all kinds).
u32 CountHandles(HandleKind kind);

}  // namespace quenor
