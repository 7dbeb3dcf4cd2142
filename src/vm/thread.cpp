// Script threads: creation, ids, reset and free, selection, frames, owners, snapshot, sleep time.
#include "vm/thread.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crt.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/interp_internal.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace vm_detail {
// Threads form a doubly linked list with the newest at the head, and each owns its value stack,
// its variables and a fixed array of frames. The selected thread and its frame are cached here, so
// code that moves frame_index or frees a thread must refresh the cache, as PushFrame, ResetThread
// and FreeThread do. BuildQunList copies the list so that a loop over the copy can go on while
// threads start or end.
TScriptThread* g_current_thread = nullptr;
TCallFrame* g_current_frame = nullptr;
}  // namespace vm_detail
using vm_detail::g_current_frame;
namespace {
TScriptThread* g_head = nullptr;
TScriptThread* g_tail = nullptr;
i32 g_count = 0;
u32 g_id_counter = 0;
bool g_id_seeded = false;
bool g_id_wrapped = false;
// ResetThreadIds leaves this alone, so a serial still tells two threads apart when an id or an
// address comes round again.
u64 g_next_serial = 1;
TScriptThread** g_qun_list = nullptr;
ThreadResetHook g_reset_hooks[8];
int g_reset_hook_count = 0;

// Ids count up from a random multiple of 65536, or from 1 if that is 0. After -3 is handed out the
// counter reaches -2 and restarts at 1; from then on an id may still be in use, so each candidate
// is looked up among the live threads. -1 must stay free because NewScriptThread takes it as a
// request for a new id.
i32 NextThreadId() {
  if (!g_id_seeded) {
    g_id_seeded = true;
    g_id_counter = static_cast<u32>(EngineRand() % 16386) * 65536u;
    if (g_id_counter == 0) g_id_counter = 1;
  }
  for (;;) {
    i32 id = static_cast<i32>(g_id_counter);
    g_id_counter += 1;
    if (static_cast<i32>(g_id_counter) == -2) {
      g_id_counter = 1;
      g_id_wrapped = true;
    }
    if (id == -2 || id == -1 || id == 0) continue;
    if (g_id_wrapped && FindThread(id)) continue;
    return id;
  }
}

void ClearFrames(TScriptThread* t) {
  std::memset(t->frames, 0, sizeof(t->frames));
  t->frame_index = 0;
  // Slot 0 holds the argument count, 0 here, which must lie at base-1; locals therefore start at
  // slot 1.
  t->frames[0].base = 1;
  t->frames[0].top = 1;
}
}  // namespace


TScriptThread* NewScriptThread(i32 id) {
  auto* t = static_cast<TScriptThread*>(VmAllocZeroed(1, sizeof(TScriptThread)));
  t->id = id == -1 ? NextThreadId() : id;
  t->serial = g_next_serial++;
  InitVariableTable(&t->vars);
  t->stack_capacity = kInitialStackCapacity;
  t->stack = static_cast<TValue*>(VmAllocZeroed(kInitialStackCapacity, sizeof(TValue)));
  t->stack[0].kind = kKindLocal;
  SetInt(&t->stack[0], 0);
  ClearFrames(t);
  t->state = kThreadRunning;
  t->next = g_head;
  if (g_head) g_head->prev = t;
  g_head = t;
  if (!g_tail) g_tail = t;
  ++g_count;
  return t;
}

// Empties the thread but keeps its id, owner, list position and thread-scope variables. The hooks
// run before ClearFrames, while the frames still hold their data.
void ResetThread(TScriptThread* t) {
  TCallFrame* f = ThreadFrame(t);
  // The top frame's top bounds the whole stack, so this also releases the values of the frames
  // beneath it.
  for (i32 i = f->top - 1; i >= 0; --i) ReleaseValue(&t->stack[i]);
  for (int i = 0; i < g_reset_hook_count; ++i) g_reset_hooks[i](t);
  ReleaseThreadEvents(t->id);
  ClearFrames(t);
  t->state = kThreadRunning;
  t->stack[0].kind = kKindLocal;
  SetInt(&t->stack[0], 0);
  if (t == vm_detail::g_current_thread) g_current_frame = ThreadFrame(t);
}

void FreeThread(TScriptThread* t) {
  // Only addresses are compared, so null or a pointer no longer in the list is ignored without
  // being read.
  if (!IsThreadLive(t)) return;
  ResetThread(t);
  FreeVariableTable(&t->vars);
  if (t->prev) t->prev->next = t->next; else g_head = t->next;
  if (t->next) t->next->prev = t->prev; else g_tail = t->prev;
  --g_count;
  // A null entry would end the snapshot early, so the freed thread is marked with -1 instead.
  if (g_qun_list)
    for (TScriptThread** p = g_qun_list; *p; ++p)
      if (*p == t) *p = reinterpret_cast<TScriptThread*>(-1);  // skipped by the loop
  if (t == vm_detail::g_current_thread) {
    vm_detail::g_current_thread = nullptr;
    g_current_frame = nullptr;
  }
  std::free(t->stack);
  std::free(t);
}

void FreeAllThreads() {
  while (g_head) FreeThread(g_head);
  FreeQunList();
}

TScriptThread* SelectThread(TScriptThread* t) {
  TScriptThread* prev = vm_detail::g_current_thread;
  vm_detail::g_current_thread = t;
  g_current_frame = t ? ThreadFrame(t) : nullptr;
  return prev;
}

TScriptThread* GetThreadList() { return g_head; }
i32 GetThreadCount() { return g_count; }

TScriptThread* IsThreadLive(const TScriptThread* t) {
  for (TScriptThread* p = g_head; p; p = p->next)
    if (p == t) return p;
  return nullptr;
}

TScriptThread* FindThread(i32 id) {
  for (TScriptThread* p = g_head; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

void PushFrame(TScriptThread* t) {
  // Index 255 is the last frame, so a push from there ends the process.
  if (t->frame_index + 1 >= kMaxFrames) {
    GetVmHost()->ShowRetryBox(SJ("スタックオーバーフロー : ネストが深すぎます"));
    RunExitHandlersAndExit(-1);
  }
  TCallFrame* prev = &t->frames[t->frame_index];
  ++t->frame_index;
  TCallFrame* f = &t->frames[t->frame_index];
  InitPushedFrame(f, *prev);
  if (t == vm_detail::g_current_thread) g_current_frame = f;
}

// Ends children whose owner is gone or no longer running, and returns 1 if some thread is not
// running. A new child stands before its owner in the list, so with C owned by B and B by A,
// ending A marks B in this call and C only in the next.
int ResolveThreadOwners() {
  int any = 0;
  for (TScriptThread* t = g_head; t; t = t->next) {
    if (t->state != kThreadRunning) {
      any = 1;
      continue;
    }
    if (!t->owner) continue;
    // The owner is matched by its serial, so a new thread at the same address is not taken for it.
    TScriptThread* o = nullptr;
    for (TScriptThread* p = g_head; p; p = p->next)
      if (p == t->owner && p->serial == t->owner_serial) o = p;
    if (!o || o->state != kThreadRunning) {
      t->state = kThreadEnding;
      t->owner = nullptr;
      t->owner_id = 0;
      t->owner_serial = 0;
      any = 1;
    }
  }
  return any;
}

TScriptThread** BuildQunList() {
  FreeQunList();
  if (!g_head) return nullptr;
  // The extra zeroed entry is the terminating null.
  g_qun_list = static_cast<TScriptThread**>(VmAllocZeroed(static_cast<size_t>(g_count) + 1, sizeof(TScriptThread*)));
  int i = 0;
  for (TScriptThread* t = g_head; t; t = t->next) g_qun_list[i++] = t;
  return g_qun_list;
}

void FreeQunList() {
  std::free(g_qun_list);
  g_qun_list = nullptr;
}

u32 GetSleepTime() {
  if (ShouldSkip()) return 0;
  i32 now = ReadScriptClock();
  // The result is at most 1, even when all threads wait without limit. A wake time of 1005 at
  // clock 1000 gives 1; one of 990 gives -10, returned as 0.
  i64 best = 1;
  for (TScriptThread* t = g_head; t; t = t->next) {
    const TCallFrame& f = t->frames[t->frame_index];
    if (f.wake_time == 0) return 0;
    if (f.wake_time == kWakeForever) continue;
    // The signed difference stays right when the clock wraps: wake 5 at clock 0xFFFFFFFB gives 10.
    i32 d = static_cast<i32>(f.wake_time - static_cast<u32>(now));
    if (d < best) best = d;
  }
  return best < 0 ? 0 : static_cast<u32>(best);
}

void CallScriptFunction(u32 key, i32 n) {
  TScriptThread* t = vm_detail::g_current_thread;
  if (!t) return;
  TCallFrame* caller = ThreadFrame(t);
  // The callee's result is to be kept.
  caller->discard = 0;
  StackPushInt(n);
  PushFrame(t);
  caller = &t->frames[t->frame_index - 1];
  // Takes the arguments and count off the caller only after the new frame was set up from its old
  // top. With n = 2 and top 10, the count goes to slot 10, top becomes 11 and then drops to 8.
  caller->top -= n + 1;
  ThreadFrame(t)->ip = FindScriptFunction(key);
}

void AddThreadResetHook(ThreadResetHook hook) {
  // Adding a hook twice has no effect, so it runs once per reset.
  for (int i = 0; i < g_reset_hook_count; ++i)
    if (g_reset_hooks[i] == hook) return;
  if (g_reset_hook_count < 8) g_reset_hooks[g_reset_hook_count++] = hook;
}

void SetThreadIdCounter(u32 value, bool wrapped) {
  // Marks the counter as seeded, or the next new id would overwrite the value.
  g_id_seeded = true;
  g_id_counter = value;
  g_id_wrapped = wrapped;
}

u32 GetThreadIdCounter() { return g_id_counter; }

void ResetThreadIds() {
  g_id_seeded = false;
  g_id_wrapped = false;
  g_id_counter = 0;
}

namespace {
// With argc = 3 and top = 10, the key is in slot 9 and the arguments in 7 and 8. They go to slots
// 1 and 2 of the new thread, the count 2 to slot 3, and base and top become 4. Without a current
// thread or a key argument it pushes 0 as the id.
i32 StartThread(i32 argc, bool child) {
  TScriptThread* caller = vm_detail::g_current_thread;
  TCallFrame* f = CurrentFrame();
  if (!caller || argc < 1) {
    StackPushInt(0);
    return 0;
  }
  TValue* first = &caller->stack[f->top - 1];
  u32 key = first->type == kTypeInt ? static_cast<u32>(first->payload.i) : 0;
  const u8* target = FindScriptFunction(key);
  TScriptThread* nt = NewScriptThread(-1);
  if (child) {
    nt->owner = caller;
    nt->owner_id = caller->id;
    nt->owner_serial = caller->serial;
  }
  // Arguments keep their stack order: the last argument deepest, then the count.
  i32 n = argc - 1;
  i32 from = f->top - argc;  // deepest argument
  while (n + 2 >= nt->stack_capacity - 8) GrowStack(nt);
  // CopyValue adds a reference, so both stacks can release their values independently.
  for (i32 i = 0; i < n; ++i) CopyValue(&nt->stack[1 + i], caller->stack[from + i]);
  nt->stack[1 + n].kind = kKindLocal;
  SetInt(&nt->stack[1 + n], n);
  nt->frames[0].base = nt->frames[0].top = n + 2;
  nt->frames[0].ip = target;
  StackPushInt(nt->id);
  return 0;
}
}  // namespace

i32 SysThreadStart(i32 argc, bool) { return StartThread(argc, false); }
i32 SysThreadStartChild(i32 argc, bool) { return StartThread(argc, true); }

}  // namespace quenor
