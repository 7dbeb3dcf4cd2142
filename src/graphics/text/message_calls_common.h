// What the message, text-command and backlog calls share: ending a call before the event it
// raises, and moving a frame's IP back.
#pragma once
#include <cstddef>

#include "platform/types.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor::msgcall {

// Leaves the call's result 0 in place of its `argc` arguments (nothing with `drop`), so that a
// handler raised next runs on a clean stack.
inline void EndCallFirst(i32 argc, bool drop) {
  TCallFrame* f = CurrentFrame();
  if (!f) return;
  const i32 base = f->top - argc;
  StackPushInt(0);
  StackDropRange(base, CurrentFrame()->top, drop);
}

// Moves the frame's IP back (before raising an event, which may push a frame above it).
inline void RewindFrame(TCallFrame* f, u32 bytes) {
  if (f && f->ip) f->ip -= bytes;
}

// One row of a family's call table.
struct TCallRow {
  u32 key;
  TSyscallHandler handler;
  TSyscallKind kind;
};
template <size_t N>
void RegisterCalls(const TCallRow (&rows)[N]) {
  for (const TCallRow& r : rows) RegisterSyscall(r.key, r.handler, r.kind);
}

}  // namespace quenor::msgcall
