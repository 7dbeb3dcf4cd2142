// The object call and goto system calls: call an object's entry or a function in it, or restart
// the current thread there.
#include <cstring>
#include <string>
#include <vector>

#include "files/crc.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {
std::string TopText() {
  TValue* v = StackTop();
  if (v->type == kTypeString && v->payload.s) return std::string(v->payload.s->text, StringLength(v->payload.s));
  return std::string();
}

u32 TopKey() {
  TValue* v = StackTop();
  return v->type == kTypeInt ? static_cast<u32>(v->payload.i) : 0;
}

// Pushes the count of the remaining `n` arguments and gives them to a new frame.
void EnterCallFrame(i32 n, bool drop) {
  TScriptThread* t = CurrentThread();
  ThreadFrame(t)->discard = drop ? 1 : 0;
  StackPushInt(n);
  PushFrame(t);
  t->frames[t->frame_index - 1].top -= n + 1;
}

i32 NoArguments(bool drop) {
  if (!drop) StackPushInt(0);
  return 0;
}

i32 CallInto(i32 argc, bool drop, int extra, bool by_name) {
  if (argc < 1 + extra) {
    // Missing arguments: clear what there is, as a finished call would.
    for (i32 i = 0; i < argc; ++i) StackPop();
    return NoArguments(drop);
  }
  std::string name = TopText();
  StackPop();
  u32 key = 0;
  if (extra) {
    key = by_name ? ComputeCrc32(TopText()) : TopKey();
    StackPop();
  }
  i32 n = argc - 1 - extra;
  EnterCallFrame(n, drop);
  CallLoadObjectHook(name.c_str());
  TScriptObject* obj = FetchObject(name.c_str());
  TCallFrame* f = CurrentFrame();
  if (!extra) {
    f->ip = ObjectEntry(obj);
    return 0;
  }
  // The loaded object is searched first.
  f->ip = obj && obj->code ? obj->code : nullptr;
  f->ip = FindScriptFunction(key);
  return 0;
}

// Moves the n-1 arguments aside, runs `restart`, puts them back with their count.
template <class F>
i32 GotoWith(i32 argc, F restart) {
  TScriptThread* t = CurrentThread();
  i32 n = argc - 1;
  TCallFrame* f = CurrentFrame();
  std::vector<TValue> saved(t->stack + f->top - n, t->stack + f->top);
  f->top -= n;
  restart();
  for (const TValue& v : saved) StackPushValue(v);
  StackPushInt(n);
  CurrentFrame()->base = CurrentFrame()->top;
  SetRunState(kRunYield);
  return 0;
}
}  // namespace

i32 SysObjectCall(i32 argc, bool drop) { return CallInto(argc, drop, 0, false); }
i32 SysObjectCallFunc(i32 argc, bool drop) { return CallInto(argc, drop, 1, false); }
i32 SysObjectCallFuncname(i32 argc, bool drop) { return CallInto(argc, drop, 1, true); }

i32 SysObjectGoto(i32 argc, bool drop) {
  if (argc < 1) return NoArguments(drop);
  std::string name = TopText();
  StackPop();
  return GotoWith(argc, [&] {
    CallLoadObjectHook(name.c_str());
    RestartThreadAtObject(name.c_str());
  });
}

i32 SysFuncGoto(i32 argc, bool drop) {
  if (argc < 1) return NoArguments(drop);
  u32 key = TopKey();
  StackPop();
  return GotoWith(argc, [&] {
    ResetThread(CurrentThread());
    CurrentFrame()->ip = FindScriptFunction(key);
  });
}

}  // namespace quenor
