// Script threads and call frames: the thread record, the thread list with its ids, the states,
// frame pushing with its depth limit, and the services other subsystems use.
#pragma once
#include "platform/types.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace quenor {

struct TReadMarkRecord;

constexpr int kMaxFrames = 256;
constexpr i32 kInitialStackCapacity = 1024;

// Wake time that waits without limit.
constexpr u32 kWakeForever = 0xFFFFFFFFu;

enum class TReadMarkLookup : u8 { kNotYet = 0, kFound = 1, kNone = 2 };

struct TCallFrame {
  const u8* ip;  // next code word; null returns at the start of the thread's turn
  i32 base;      // first local; the argument count lies at base-1
  i32 top;       // first free stack slot while this frame is current
  i32 discard;   // for the call made from this frame: 1 drops the callee's result
  i32 line;
  const u8* decide_handler;
  const u8* cancel_handler;
  const u8* extra_handler;
  const u8* jump_target;
  const u8* exit_handler;
  i32 hotspot[7];  // kept by the pointer/hotspot code
  TReadMarkRecord* read_marks;
  TReadMarkLookup read_mark_lookup;
  u32 wake_time;   // 0 not waiting, kWakeForever without limit
  u32 wait_stamp;
  i32 replay_pos;  // kept by the message log: where a replay started in this frame stands
};

enum TThreadState : i32 {
  kThreadRunning = 0,
  kThreadEnding = 1,
  kThreadExitHandlers = 2,
  kThreadExitDone = 3,
  kThreadRestarted = 4,
  kThreadEnded = -1,
};

struct TScriptThread {
  i32 frame_index;
  i32 id;
  TVariableTable vars;  // thread-scope variables
  i32 stack_capacity;
  TValue* stack;
  TScriptThread* owner;  // child threads; checked through owner_id + owner_serial
  i32 owner_id;
  u64 owner_serial;
  TScriptThread* prev;
  TScriptThread* next;
  TCallFrame frames[kMaxFrames];
  void* font_stack;    // kept by the text-style code
  void* hotspot_list;  // kept by the hotspot code
  const u8* restart_entry;
  i32 state;  // TThreadState
  u32 decide_press;
  u32 cancel_press;
  u32 extra_press;
  i32 hotspot_origin_x;
  i32 hotspot_origin_y;
  u64 serial;  // unique per created thread, never reused
};

// Current thread and frame (null when none is selected).
namespace vm_detail {
extern TScriptThread* g_current_thread;
extern TCallFrame* g_current_frame;
}  // namespace vm_detail
inline TScriptThread* CurrentThread() { return vm_detail::g_current_thread; }
inline TCallFrame* CurrentFrame() { return vm_detail::g_current_frame; }
inline TCallFrame* ThreadFrame(TScriptThread* t) { return &t->frames[t->frame_index]; }

TScriptThread* NewScriptThread(i32 id);  // -1: a new id
void FreeThread(TScriptThread* t);
void ResetThread(TScriptThread* t);
TScriptThread* SelectThread(TScriptThread* t);  // returns the previous current thread
TScriptThread* GetThreadList();
i32 GetThreadCount();
TScriptThread* IsThreadLive(const TScriptThread* t);
TScriptThread* FindThread(i32 id);
void FreeAllThreads();

// Pushes a frame; the 256th push shows the overflow box and ends the process with -1.
void PushFrame(TScriptThread* t);
int ResolveThreadOwners();
// Frees the previous snapshot and returns a null-terminated copy of the list (null: no thread).
TScriptThread** BuildQunList();
void FreeQunList();
u32 GetSleepTime();

// Native code calls a script function in the current thread (arguments already pushed, first
// argument last); the function runs when the calling instruction has finished.
void CallScriptFunction(u32 key, i32 n);

// Hooks that free the nodes other subsystems keep in a thread (font stack, hotspots, event
// hooks); called by ResetThread. Up to 8.
using ThreadResetHook = void (*)(TScriptThread*);
void AddThreadResetHook(ThreadResetHook hook);

// Thread-id counter (tests preset it near the wrap point).
void SetThreadIdCounter(u32 value, bool wrapped);
u32 GetThreadIdCounter();
void ResetThreadIds();  // forgets the seed: the next new id seeds again

// thread_start: first argument a function key, then the arguments; pushes the new id.
// Returns 0 (the call finishes at once). thread_start_child: the same, owned by the current thread.
i32 SysThreadStart(i32 argc, bool drop);
i32 SysThreadStartChild(i32 argc, bool drop);
// Registers thread_start, thread_start_child and the object call and goto system calls.
void RegisterVmCoreSyscalls();

}  // namespace quenor
