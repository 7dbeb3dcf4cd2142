// Script event hooks: subscriptions of script functions to event keys, and firing them into
// the owning threads (or into one given thread).
#pragma once
#include "platform/types.h"

namespace quenor {

// One subscription; a doubly linked list with head and tail (module state).
struct TEventHook {
  i32 owner = 0;              // id of the thread that registered the hook
  i32 keep = 0;               // 1: survives runtime resets
  u32 key = 0;                // CRC-32 of the event name, or a fixed engine key
  const u8* handler = nullptr;  // code address of the script function
  TEventHook* prev = nullptr;
  TEventHook* next = nullptr;
};

// Engine event keys raised by the engine itself.
constexpr u32 kEventRunStart = 0x38579896;
constexpr u32 kEventBusyRequest = 0x42629F01;

// Moves the top n values off the current stack, pushes an int 0 when push_result is set, gives
// every hook of the key a frame in its owner thread with copies of the values, then releases
// them. Hooks whose owner is gone are freed (unless kept or the list is locked).
void FireEvent(u32 key, i32 n, bool push_result);
// As FireEvent, but every hook of the key runs inside the thread with the given id, walking
// from the tail; nothing is freed when that thread is missing.
void FireEventInThread(u32 key, i32 thread_id, i32 n, bool push_result);

void LockEventList(i32 flag);
i32 IsEventListLocked();
void KeepEventAll();
void ReleaseUnkeptEventAll();
void ReleaseEventAll();
void ReleaseThreadEvents(i32 thread_id);

// Appends (front = false) or inserts at the head a hook for the current thread.
TEventHook* AddEventHook(u32 key, const u8* handler, bool front);
// Frees the current thread's unkept hooks with that key and handler (nothing while locked).
void RemoveEventHooks(u32 key, const u8* handler);

// The list head (tests, the debugger).
TEventHook* GetEventHookList();
i32 CountEventHooks();

// Registers event_hook, event_hook_front, event_unhook, event_fire, event_fire_thread.
void RegisterEventSyscalls();

}  // namespace quenor
