// Handle table: id allocation, lookup by kind, runtime-reset counter.
#include "vm/handles.h"

#include <unordered_map>

namespace quenor {
namespace {
// Keeps the live ids in one hash map from id to kind and object, beside a counter that AllocHandle
// moves through the id range. Lookups go through the map, so a freed id stops resolving at once.
// The mark taken by MarkHandlesPostInit is where ResetHandleCounter puts the counter back.
struct Entry {
  HandleKind kind;
  void* object;
};
constexpr u32 kLastHandleId = 0x7FFFFFFF;
std::unordered_map<u32, Entry> g_live;
u32 g_next = kFirstHandleId;
u32 g_post_init = kFirstHandleId;
}  // namespace

u32 AllocHandle(HandleKind kind, void* object) {
  // This check lets the loop below end: at least one id of the range is free, so the counter
  // reaches it within one lap.
  if (g_live.size() >= kLastHandleId - kFirstHandleId + 1) return 0;
  for (;;) {
    u32 id = g_next;
    g_next = (g_next >= kLastHandleId) ? kFirstHandleId : g_next + 1;
    if (g_live.find(id) == g_live.end()) {
      g_live.emplace(id, Entry{kind, object});
      return id;
    }
  }
}

void* LookupHandle(u32 id, HandleKind kind) {
  auto it = g_live.find(id);
  if (it == g_live.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

HandleKind GetHandleKind(u32 id) {
  auto it = g_live.find(id);
  return it == g_live.end() ? HandleKind::kNone : it->second.kind;
}

void FreeHandle(u32 id) { g_live.erase(id); }

void MarkHandlesPostInit() { g_post_init = g_next; }

void ResetHandleCounter() { g_next = g_post_init; }

void ClearHandleTable() {
  g_live.clear();
  g_next = g_post_init = kFirstHandleId;
}

u32 CountHandles(HandleKind kind) {
  if (kind == HandleKind::kNone) return static_cast<u32>(g_live.size());
  u32 n = 0;
  for (const auto& [id, e] : g_live) n += e.kind == kind;
  return n;
}

}  // namespace quenor
