// The dispatcher's own system calls: waits, threads, clock, skip, read marks, menu flags,
// full screen, and the two debug-log calls.
#include "vm/sys_core.h"

#include <cstdlib>
#include <string>

#include "files/accessors.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/read_marks.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

void NoService() {}
void NoServiceInt(i32) {}
i32 HostIsFullScreen() { return GetVmHost()->IsFullScreen() ? 1 : 0; }
i32 CtrlNotHeld() { return 0; }
void NoLoad(const char*) {}
void ExitZero() { RunExitHandlersAndExit(0); }

constexpr TDispatcherServices kDefaults = {NoService, NoServiceInt, HostIsFullScreen, NoService,
                                           NoService, CtrlNotHeld,  NoLoad,           ExitZero};
// Starts as a full copy of the defaults and is changed only by non-null entries or a full reset,
// so the handlers call its members without a test.
TDispatcherServices g_services = kDefaults;

// Argument k (1-based, script order) of the running call.
const TValue& Arg(i32 k) { return StackTop()[1 - k]; }
// A missing argument reads as `def`; one that is not a number reads as 0.
i32 ArgInt(i32 argc, i32 k, i32 def) { return argc < k ? def : ValueToInt(Arg(k)); }
std::string ArgText(i32 argc, i32 k) {
  if (argc < k) return std::string();
  const TValue& v = Arg(k);
  // An argument of another type, or a null string, reads as empty text, just like a missing
  // argument.
  if (v.type != kTypeString || !v.payload.s) return std::string();
  return std::string(v.payload.s->text, StringLength(v.payload.s));
}

u32 Now() { return static_cast<u32>(GetScriptTime()); }
// Signed distance from b to a on the wrapping 32-bit clock.
i32 Diff(u32 a, u32 b) { return static_cast<i32>(a - b); }
// A timed wake time never takes the values that mean "not waiting" or "without limit".
u32 TimedWake(u32 t) {
  // The sum of clock and duration can wrap onto either special value. A wake time of 0 becomes 1,
  // and kWakeForever is moved back by one, which shifts the wait by a single millisecond.
  if (t == 0) return 1;
  if (t == kWakeForever) return kWakeForever - 1;
  return t;
}

// Returning 0 tells that the call is finished and its one value is on the stack. The waiting
// handlers return 1 and push nothing as long as they wait.
i32 Result(i32 value) {
  StackPushInt(value);
  return 0;
}

// ---- waits ---------------------------------------------------------------------------------

i32 SysWait(i32 argc, bool) {
  TCallFrame* f = CurrentFrame();
  TScriptThread* t = CurrentThread();
  // Zero marks the first entry of this wait. Later entries skip the set-up and only test whether
  // the wait is over.
  if (f->wake_time == 0) {
    const i32 ms = ArgInt(argc, 1, 0);
    if (ms >= 0) {
      f->wake_time = TimedWake(Now() + static_cast<u32>(ms));
      if (ms == 0 && GetNoUpdateOnWait0()) SetHoldFlag(true);
    } else if (ms == -2) {
      // The wake time is already 10 ms in the past, so the next entry finds the wait over, while
      // the call still gives up one turn with the clock held.
      f->wake_time = TimedWake(Now() - 10);
      SetHoldFlag(true);
    } else {
      // Every negative value except -2 waits without limit; only a change of the thread's state
      // ends it.
      f->wake_time = kWakeForever;
    }
    // The first entry always waits, so even a wait of 0 ms gives the other threads a turn.
    return 1;
  }
  bool done;
  if (t->state != kThreadRunning) {
    // A thread that is being ended must leave its wait, even one without limit.
    done = true;
  } else if (f->wake_time == kWakeForever) {
    // Tested before the skip modes, so skipping cannot end a wait without limit.
    done = false;
  } else if (t->id == 0 && ShouldSkip()) {
    done = true;
  } else {
    const i32 left = Diff(f->wake_time, Now());
    // A remaining time above the bound also counts as finished. This frees a wait whose clock was
    // set back after it began, and it limits how long a timed wait can last.
    done = left <= 0 || left > kWaitBoundMs;
  }
  if (!done) return 1;
  // The field belongs to the frame, so it has to be zero again before the next wait there can set
  // itself up.
  f->wake_time = 0;
  SetHoldFlag(false);
  return Result(0);
}

i32 SysWaitFrom(i32 argc, bool) {
  TCallFrame* f = CurrentFrame();
  const u32 now = Now();
  if (f->wake_time == 0) {
    u32 start = static_cast<u32>(ArgInt(argc, 1, 0));
    const i64 duration = ArgInt(argc, 2, 0);
    // A start time too far from now is replaced by now. With a duration of 50, a start 500 ms or
    // more away in either direction is dropped; with a duration of 0 or less it always is. The i64
    // type keeps the product from overflowing.
    if (std::llabs(static_cast<i64>(Diff(start, now))) >= 10 * duration) start = now;
    f->wake_time = TimedWake(start + static_cast<u32>(duration));
  }
  const i32 left = Diff(f->wake_time, now);
  // Unlike SysWait, the first entry goes on to this test, so a deadline that has already passed
  // finishes the call at once.
  if (left > 0 && left <= kWaitBoundMs) return 1;
  const u32 wake = f->wake_time;
  f->wake_time = 0;
  const u32 floor = now - 10;
  // The wake time is returned so that a script can pass it as the next start and keep an even
  // rhythm. It is at most 10 ms behind: at now 1000 a wake time of 995 is returned as it is, while
  // 970 becomes 990, so a late script does not have to catch up on everything.
  return Result(static_cast<i32>(Diff(wake, floor) >= 0 ? wake : floor));
}

i32 SysWaitNextFrame(i32 argc, bool) {
  TCallFrame* f = CurrentFrame();
  if (f->wake_time == 0) {
    // With two or more arguments the option is the second one; with one it is the first
    // (the call never reads a slot outside its own arguments).
    const i32 option = argc >= 2 ? ArgInt(argc, 2, 0) : ArgInt(argc, 1, 0);
    f->wake_time = TimedWake(Now() + 1);
    // The stamp lets later entries tell whether a frame was composed after this call began.
    f->wait_stamp = GetFrameCounter();
    if (option == 0) SetForceFrameFlag(true);
    return 1;
  }
  // A screen lock ends the wait at once; otherwise it lasts until the clock has passed the
  // wake time and a frame has been composed since the stamp.
  if (GetVmHost()->GetScreenLockCount() == 0) {
    // The clock must be past the wake time, not just at it: a wait begun at 100 has wake time 101
    // and goes on at 102 at the earliest.
    if (Diff(Now(), f->wake_time) <= 0) return 1;
    if (GetFrameCounter() == f->wait_stamp) {
      // No new frame yet, so the wake time moves on and the counter is looked at again only after
      // the clock has advanced.
      f->wake_time = TimedWake(Now() + 1);
      return 1;
    }
  }
  f->wake_time = 0;
  f->wait_stamp = 0;
  return Result(0);
}

// ---- threads -------------------------------------------------------------------------------

i32 SysThreadExists(i32 argc, bool) {
  return Result(argc >= 1 && FindThread(ArgInt(argc, 1, 0)) ? 1 : 0);
}

i32 SysThreadEnd(i32 argc, bool) {
  TScriptThread* cur = CurrentThread();
  // Without an argument the thread ends itself. Without a current thread the id falls to 0 and the
  // call is reported as an error.
  const i32 id = ArgInt(argc, 1, cur ? cur->id : 0);
  if (id == 0) {
    ReportScriptError(SJ("thread(0)の終了には$system_end()を使用してください"));
    return Result(0);
  }
  // The turn ends only when the thread names itself; ending another thread lets the caller run on.
  if (cur && id == cur->id) SetRunState(kRunEndTurn);
  if (TScriptThread* t = FindThread(id)) {
    if (t->state == kThreadRunning) {
      t->state = kThreadEnding;
    } else if (t == cur && t->state > 0) {
      t->state = kThreadEnded;
    }
  }
  return Result(0);
}

// Marks the threads and ends the turn but removes nothing, so the list stays intact during the
// walk. Threads in other states keep them.
void EndRunningThreads() {
  for (TScriptThread* t = GetThreadList(); t; t = t->next) {
    if (t->state == kThreadRunning) t->state = kThreadEnding;
  }
  SetRunState(kRunEndTurn);
}

i32 SysEndAllThreads(i32 argc, bool) {
  const i32 keep_audio = ArgInt(argc, 1, 0);
  if (keep_audio != 0) {
    g_services.keep_audio_on_next_reset();
    // A negative value only asks for the audio to be kept and ends no thread; a positive one does
    // both, and 0 just ends the threads.
    if (keep_audio < 0) return Result(0);
  }
  EndRunningThreads();
  return Result(0);
}

i32 SysRestartWithScript(i32 argc, bool) {
  const std::string name = ArgText(argc, 1);
  SetNextStartScript(name.c_str());
  g_services.load_object(name.c_str());
  // Comes after the start script is set and its object loaded, so both are done before this turn
  // ends.
  EndRunningThreads();
  return Result(0);
}

i32 SysSetRestartFunc(i32 argc, bool) {
  const u32 key = static_cast<u32>(ArgInt(argc, 1, 0));
  // The function is looked up now and stored in the calling thread alone; other threads keep their
  // own entry.
  if (TScriptThread* t = CurrentThread()) t->restart_entry = FindScriptFunction(key);
  return Result(0);
}

i32 SysProgramExit(i32, bool) {
  // Pushed first because the service may not return; the default ends the process. If it does
  // return, the call still leaves its one value.
  StackPushInt(0);
  g_services.program_exit();
  return 0;
}

// ---- clock and skip ------------------------------------------------------------------------

i32 SysClockHold(i32, bool) {
  HoldClockSinceTick();
  return Result(0);
}

i32 SysClockSpeed(i32 argc, bool) {
  // A call without an argument uses 1.0, which ends scaling.
  float factor = 1.0f;
  if (argc >= 1) factor = ValueToFloat(Arg(1));
  SetClockSpeed(factor);
  return Result(0);
}

// More than a query: the test can itself end read-skip, for example when the current line is
// unread.
i32 SysSkipTest(i32, bool) { return Result(ShouldSkip() ? 1 : 0); }

i32 SysGetSkipMode(i32, bool) {
  if (g_services.is_ctrl_held()) return Result(0);
  // The flags are added as bits, so read-skip together with auto gives 2 + 4 = 6. The forced flag
  // has no bit of its own.
  return Result((IsSkipAll() ? 1 : 0) | (IsSkipRead() ? 2 : 0) | (IsAutoFlag() ? 4 : 0));
}

i32 SysSetSkipModeBits(i32 argc, bool) {
  const i32 bits = ArgInt(argc, 1, 0);
  // The flags are set one by one and not through SetSkipMode, so combinations are possible and the
  // forced flag keeps its value.
  SetSkipAll(bits & 1);
  SetSkipRead(bits & 2);
  SetAutoFlag(bits & 4);
  return Result(0);
}

// Handlers take no mode argument, so the table holds one instance for each mode that scripts can
// choose.
template <i32 kMode>
i32 SysSkipMode(i32, bool) {
  SetSkipMode(kMode);
  return Result(0);
}

i32 SysIsForcedSkip(i32, bool) { return Result(IsForcedSkip()); }

i32 SysForcedSkipOff(i32, bool) {
  const i32 was = IsForcedSkip();
  // Mode 7 turns off skip-all, read-skip and auto along with the forced flag, but only if forced
  // skip was on; otherwise the modes stay as they are.
  if (was) SetSkipMode(7);
  return Result(was);
}

i32 SysSkipToNextChoice(i32, bool) {
  if (IsNextChoiceEnabled()) {
    g_services.press_skip_button();
    // Set after the button service, so forced skip is in effect when the call returns, whatever
    // the service did to the skip mode.
    SetSkipMode(6);
  }
  return Result(0);
}

// Gives 1 only to the call that found the counter at 0; nested blocks get 0. One unblock lifts
// them all.
i32 SysSkipBlock(i32, bool) { return Result(IncrementSkipSuppress() == 0 ? 1 : 0); }
i32 SysSkipUnblock(i32, bool) {
  ClearSkipSuppress();
  return Result(0);
}
i32 SysSetAutoReady(i32 argc, bool) {
  SetAutoReady(ArgInt(argc, 1, 0));
  return Result(0);
}
i32 SysAutoModeState(i32, bool) { return Result(IsAutoMode()); }
i32 SysFastModeAr(i32 argc, bool) {
  SetFastModeFlgAR(ArgInt(argc, 1, 0));
  return Result(0);
}

// ---- read marks ----------------------------------------------------------------------------

i32 SysIsLineRead(i32, bool) { return Result(IsLineRead()); }

i32 SysSetReadObjects(i32 argc, bool) {
  std::string text = ArgText(argc, 1);
  // The limit counts bytes, so the cut goes through SjisCutLength, and it is made before the text
  // is put in upper case.
  text.resize(SjisCutLength(text, kReadObjectsMax));
  SetReadObjectsText(SjisToUpper(text).c_str());
  return Result(0);
}

i32 SysHasReadMarks(i32 argc, bool) {
  const std::string name = ArgText(argc, 1) + ".qno";
  return Result(FindReadMarkRecord(name.c_str()) ? 1 : 0);
}

// ---- menu flags and full screen ------------------------------------------------------------

i32 SysNextChoiceOn(i32, bool) {
  SetNextChoiceEnabled(1);
  // Called after the flag is stored, so the menu can take over the new value.
  g_services.sync_menu_state();
  return Result(0);
}
i32 SysNextChoiceOff(i32, bool) {
  // Read before the flag is cleared, so that a script can put the former state back later.
  const i32 was = IsNextChoiceEnabled();
  SetNextChoiceEnabled(0);
  g_services.sync_menu_state();
  return Result(was);
}
i32 SysPrevChoiceOn(i32, bool) {
  SetPrevChoiceEnabled(1);
  g_services.sync_menu_state();
  return Result(0);
}
i32 SysPrevChoiceOff(i32, bool) {
  const i32 was = IsPrevChoiceEnabled();
  SetPrevChoiceEnabled(0);
  g_services.sync_menu_state();
  return Result(was);
}

i32 SysFullscreenSwitch(i32 argc, bool) {
  if (argc >= 1) g_services.set_full_screen(ArgInt(argc, 1, 0) != 0 ? 1 : 0);
  // Read after the switch, so the result is the state actually reached. Without an argument the
  // call only asks.
  return Result(g_services.is_full_screen());
}

// ---- debug log -----------------------------------------------------------------------------

i32 SysDebugLog(i32 argc, bool) {
  LogArgsAndStack(argc);
  return Result(0);
}

i32 SysDebugErrorBox(i32 argc, bool) {
  // The quiet mode builds no text, so nothing is shown then.
  if (!IsQuietErrorMode()) {
    // This call also writes the log line, so the log, the clipboard and the box get the same text.
    const std::string text = LogArgsAndStack(argc);
    GetScriptErrorHooks().set_clipboard_text(text);
    GetScriptErrorHooks().show_error_box(text);
  }
  return Result(0);
}

struct TEntry {
  u32 key;
  TSyscallHandler handler;
  TSyscallKind kind;
};

// The three entries marked kWaiting are the handlers that can return 1; all the others finish in a
// single call. A new handler that waits needs that kind too.
const TEntry kEntries[] = {
    {0xCF35F0E3, SysWait, TSyscallKind::kWaiting},
    {0xFF75CD29, SysWaitFrom, TSyscallKind::kWaiting},
    {0x4662E95D, SysWaitNextFrame, TSyscallKind::kWaiting},
    {0x9FB53FBE, SysThreadExists, TSyscallKind::kPlain},
    {0x4EF903F3, SysThreadEnd, TSyscallKind::kPlain},
    {0x3704C919, SysEndAllThreads, TSyscallKind::kPlain},
    {0x32530606, SysRestartWithScript, TSyscallKind::kPlain},
    {0x461EA516, SysSetRestartFunc, TSyscallKind::kPlain},
    {0x8D8FB32E, SysProgramExit, TSyscallKind::kPlain},
    {0x42F6FDDF, SysClockHold, TSyscallKind::kPlain},
    {0x806261CE, SysClockSpeed, TSyscallKind::kPlain},
    {0xA62AA5EB, SysSkipTest, TSyscallKind::kPlain},
    {0x3C84073C, SysGetSkipMode, TSyscallKind::kPlain},
    {0xBC42CA9A, SysSetSkipModeBits, TSyscallKind::kPlain},
    {0x818A4B92, SysSkipMode<0>, TSyscallKind::kPlain},
    {0x9EF1DDC3, SysSkipMode<1>, TSyscallKind::kPlain},
    {0x86F0F608, SysSkipMode<2>, TSyscallKind::kPlain},
    {0xFAC4F361, SysSkipMode<3>, TSyscallKind::kPlain},
    {0x4B306C5C, SysSkipMode<4>, TSyscallKind::kPlain},
    {0x38721A26, SysIsForcedSkip, TSyscallKind::kPlain},
    {0xF3D276F1, SysForcedSkipOff, TSyscallKind::kPlain},
    {0xC102BCC3, SysSkipToNextChoice, TSyscallKind::kPlain},
    {0x81CE0485, SysSkipBlock, TSyscallKind::kPlain},
    {0x8C7F4C1E, SysSkipUnblock, TSyscallKind::kPlain},
    {0x0EBC053B, SysSetAutoReady, TSyscallKind::kPlain},
    {0xC21F8B49, SysAutoModeState, TSyscallKind::kPlain},
    {0x3EABF498, SysFastModeAr, TSyscallKind::kPlain},
    {0xF6416E87, SysIsLineRead, TSyscallKind::kPlain},
    {0x7547C477, SysSetReadObjects, TSyscallKind::kPlain},
    {0xDD2056F6, SysHasReadMarks, TSyscallKind::kPlain},
    {0x8FE5D6E7, SysNextChoiceOn, TSyscallKind::kPlain},
    {0x45ACD4A7, SysNextChoiceOff, TSyscallKind::kPlain},
    {0xC68C011A, SysPrevChoiceOn, TSyscallKind::kPlain},
    {0x86E933D1, SysPrevChoiceOff, TSyscallKind::kPlain},
    {0x62374297, SysFullscreenSwitch, TSyscallKind::kPlain},
    {0xF3679C34, SysDebugLog, TSyscallKind::kPlain},
    {0xDCC0D033, SysDebugErrorBox, TSyscallKind::kPlain},
};

}  // namespace

void RegisterDispatcherSyscalls() {
  for (const TEntry& e : kEntries) RegisterSyscall(e.key, e.handler, e.kind);
  // The event calls have their own registration, which runs from here so that one call sets up
  // both groups.
  RegisterEventSyscalls();
}

// Entries left null keep the service in use, so a caller can replace just a part of the table.
void SetDispatcherServices(const TDispatcherServices& hooks) {
  if (hooks.keep_audio_on_next_reset) g_services.keep_audio_on_next_reset = hooks.keep_audio_on_next_reset;
  if (hooks.set_full_screen) g_services.set_full_screen = hooks.set_full_screen;
  if (hooks.is_full_screen) g_services.is_full_screen = hooks.is_full_screen;
  if (hooks.sync_menu_state) g_services.sync_menu_state = hooks.sync_menu_state;
  if (hooks.press_skip_button) g_services.press_skip_button = hooks.press_skip_button;
  if (hooks.is_ctrl_held) g_services.is_ctrl_held = hooks.is_ctrl_held;
  if (hooks.load_object) g_services.load_object = hooks.load_object;
  if (hooks.program_exit) g_services.program_exit = hooks.program_exit;
}
void ResetDispatcherServices() { g_services = kDefaults; }

}  // namespace quenor
