// Script event hooks: the hook list and firing events into threads.
#include "vm/events.h"

namespace quenor {

void FireEvent(u32, i32, bool) {}
void FireEventInThread(u32, i32, i32, bool) {}
void LockEventList(i32) {}
void KeepEventAll() {}
void ReleaseUnkeptEventAll() {}
void ReleaseEventAll() {}
void ReleaseThreadEvents(i32) {}

}  // namespace quenor
