// Script event hooks: the hook list, firing events into threads, and the five event calls.
#include "vm/events.h"

#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "files/crc.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace {

// The list and its lock. Hooks name their owner by thread id and not by pointer, so a thread may
// end while its hooks remain; firing looks the id up again. While g_locked is non-zero nothing in
// this file unlinks a hook, but adding still works.
TEventHook* g_head = nullptr;
TEventHook* g_tail = nullptr;
i32 g_locked = 0;

// Frees the node, so a loop must read h->next before calling this. The destructor call and free
// undo the placement new over VmAlloc in AddEventHook.
void Unlink(TEventHook* h) {
  if (h->prev) h->prev->next = h->next; else g_head = h->next;
  if (h->next) h->next->prev = h->prev; else g_tail = h->prev;
  h->~TEventHook();
  std::free(h);
}

// Moves the top n values of the current stack aside (deepest first); they now belong to the
// firing operation.
std::vector<TValue> TakeTopValues(i32 n) {
  std::vector<TValue> moved;
  TCallFrame* f = CurrentFrame();
  if (n <= 0 || !f) return moved;
  // Limited to the frame's own values: with base 5 and top 7, a count of 4 takes 2.
  if (n > f->top - f->base) n = f->top - f->base;
  if (n <= 0) return moved;
  moved.assign(CurrentThread()->stack + (f->top - n), CurrentThread()->stack + f->top);
  // The slots are given up without a release; `moved` holds their references until ReleaseMoved.
  f->top -= n;
  return moved;
}

void ReleaseMoved(std::vector<TValue>& moved) {
  for (TValue& v : moved) ReleaseValue(&v);
  moved.clear();
}

// Gives `thread` a frame for the handler with its own copies of the event's values.
void PushHandlerFrame(TScriptThread* thread, const u8* handler, const std::vector<TValue>& values) {
  // The push helpers work on the current thread, so the target is selected for the time of the
  // pushes and the previous one put back at the end.
  TScriptThread* previous = SelectThread(thread);
  // Set on the frame being interrupted: the return reads its caller's flag, and the handler's
  // result must not land among that frame's values.
  CurrentFrame()->discard = 1;
  PushFrame(thread);
  for (const TValue& v : values) {
    TValue copy;
    CopyValue(&copy, v);
    StackPushValue(copy);
  }
  // The count goes above the values and the base above the count. Two values in slots 10 and 11
  // put the count in 12 and the base at 13.
  StackPushInt(static_cast<i32>(values.size()));
  TCallFrame* f = CurrentFrame();
  f->base = f->top;
  f->ip = handler;
  SelectThread(previous);
}

// A name and its CRC-32 given as a number select the same hooks.
u32 EventKeyOf(const TValue& v) {
  if (v.type == kTypeString && v.payload.s) return ComputeCrc32(std::string_view(v.payload.s->text, StringLength(v.payload.s)));
  return static_cast<u32>(ValueToInt(v));
}

}  // namespace

void FireEvent(u32 key, i32 n, bool push_result) {
  // Taken off before the result is pushed, so the 0 lands where the values began and a handler
  // frame in this same thread starts above it.
  std::vector<TValue> moved = TakeTopValues(n);
  // Without a current thread (an engine event raised between turns) there is no stack to
  // take the result.
  if (push_result && CurrentFrame()) StackPushInt(0);
  for (TEventHook* h = g_head; h;) {
    // Read first, because Unlink may free `h`. When one thread owns several matching hooks their
    // frames pile up, and the hook nearest the tail ends on top.
    TEventHook* next = h->next;
    if (h->key == key) {
      if (TScriptThread* owner = FindThread(h->owner)) {
        PushHandlerFrame(owner, h->handler, moved);
      } else if (!g_locked && !h->keep) {
        Unlink(h);
      }
    }
    h = next;
  }
  ReleaseMoved(moved);
}

void FireEventInThread(u32 key, i32 thread_id, i32 n, bool push_result) {
  std::vector<TValue> moved = TakeTopValues(n);
  if (push_result && CurrentFrame()) StackPushInt(0);
  if (TScriptThread* target = FindThread(thread_id)) {
    // From the tail, so the head's hook is pushed last and its frame is the top one.
    for (TEventHook* h = g_tail; h; h = h->prev) {
      if (h->key == key) PushHandlerFrame(target, h->handler, moved);
    }
  }
  ReleaseMoved(moved);
}

void LockEventList(i32 flag) { g_locked = flag; }
i32 IsEventListLocked() { return g_locked; }

void KeepEventAll() {
  for (TEventHook* h = g_head; h; h = h->next) h->keep = 1;
}

void ReleaseUnkeptEventAll() {
  if (g_locked) return;
  for (TEventHook* h = g_head; h;) {
    TEventHook* next = h->next;
    if (!h->keep) Unlink(h);
    h = next;
  }
}

void ReleaseEventAll() {
  // Done even while locked: the hooks stay in the list but lose their protection, so a later
  // ReleaseUnkeptEventAll can free them.
  for (TEventHook* h = g_head; h; h = h->next) h->keep = 0;
  if (g_locked) return;
  while (g_head) Unlink(g_head);
}

void ReleaseThreadEvents(i32 thread_id) {
  if (g_locked) return;
  for (TEventHook* h = g_head; h;) {
    TEventHook* next = h->next;
    if (h->owner == thread_id && !h->keep) Unlink(h);
    h = next;
  }
}

// Does not look for duplicates: the same key and handler added twice run twice per firing. Without
// a current thread the owner is 0.
TEventHook* AddEventHook(u32 key, const u8* handler, bool front) {
  TScriptThread* t = CurrentThread();
  TEventHook* h = new (VmAlloc(sizeof(TEventHook))) TEventHook;
  h->owner = t ? t->id : 0;
  h->key = key;
  h->handler = handler;
  if (front) {
    h->next = g_head;
    if (g_head) g_head->prev = h; else g_tail = h;
    g_head = h;
  } else {
    h->prev = g_tail;
    if (g_tail) g_tail->next = h; else g_head = h;
    g_tail = h;
  }
  return h;
}

void RemoveEventHooks(u32 key, const u8* handler) {
  if (g_locked) return;
  TScriptThread* t = CurrentThread();
  const i32 owner = t ? t->id : 0;
  for (TEventHook* h = g_head; h;) {
    TEventHook* next = h->next;
    if (h->owner == owner && h->key == key && h->handler == handler && !h->keep) Unlink(h);
    h = next;
  }
}

TEventHook* GetEventHookList() { return g_head; }
i32 CountEventHooks() {
  i32 n = 0;
  for (TEventHook* h = g_head; h; h = h->next) ++n;
  return n;
}

namespace {

// event_hook / event_hook_front / event_unhook: event name (top), function key.
i32 HookCall(i32 argc, bool front, bool remove) {
  if (argc >= 2) {
    TValue* top = StackTop();
    const u32 key = EventKeyOf(top[0]);
    const u32 function_key = static_cast<u32>(ValueToInt(top[-1]));
    // An unknown function key changes nothing, and the script still gets 0. The arguments stay on
    // the stack, as these calls are registered as plain.
    if (const u8* handler = FindScriptFunction(function_key)) {
      if (remove) RemoveEventHooks(key, handler); else AddEventHook(key, handler, front);
    }
  }
  StackPushInt(0);
  return 0;
}
i32 SysEventHook(i32 argc, bool) { return HookCall(argc, false, false); }
i32 SysEventHookFront(i32 argc, bool) { return HookCall(argc, true, false); }
i32 SysEventUnhook(i32 argc, bool) { return HookCall(argc, false, true); }

// event_fire: event name (top), args... The call cleans its own stack.
i32 SysEventFire(i32 argc, bool drop) {
  if (argc < 1) {
    if (!drop) StackPushInt(0);
    return 0;
  }
  // The key is computed before the pop, which may release the name's text.
  const u32 key = EventKeyOf(*StackTop());
  StackPop();
  FireEvent(key, argc - 1, !drop);
  return 0;
}

// event_fire_thread: thread id (top; -1 the current thread), event name, args...
i32 SysEventFireThread(i32 argc, bool drop) {
  if (argc < 2) {
    for (i32 i = 0; i < argc; ++i) StackPop();
    if (!drop) StackPushInt(0);
    return 0;
  }
  i32 id = ValueToInt(*StackTop());
  StackPop();
  const u32 key = EventKeyOf(*StackTop());
  StackPop();
  // Translated before the pushes and lookups of FireEventInThread, which takes a real id.
  if (id == -1 && CurrentThread()) id = CurrentThread()->id;
  FireEventInThread(key, id, argc - 2, !drop);
  return 0;
}

}  // namespace

void RegisterEventSyscalls() {
  RegisterSyscall(0x078A756E, SysEventHook, TSyscallKind::kPlain);
  RegisterSyscall(0x1295BBDA, SysEventHookFront, TSyscallKind::kPlain);
  RegisterSyscall(0xA93C9856, SysEventUnhook, TSyscallKind::kPlain);
  RegisterSyscall(0x76EE6C90, SysEventFire, TSyscallKind::kControl);
  RegisterSyscall(0x29F1AC40, SysEventFireThread, TSyscallKind::kControl);
}

}  // namespace quenor
