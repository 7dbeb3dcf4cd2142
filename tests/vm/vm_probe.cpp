// The probe runner: a clean machine, a deterministic host and clock, reports and process ends
// caught, and a text description of every piece of state the run left.
#include "vm_probe.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/box.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/object.h"
#include "vm/read_marks.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace quenor::probe {
namespace {

// Thrown by the exit handler: the run asked to end the process.
struct TProbeExit {};

// Points at the report list local to RunProbe and is null between runs. The hook functions capture
// nothing, so they reach the list through this pointer and check it first.
std::vector<std::string>* g_reports = nullptr;
std::string g_save_root;

class ProbeHost final : public VmHost {
 public:
  void ComposeFrame() override { ++composed; }
  u32 ConsumePress(int code) override {
    // Each entry is a pair of tick and code and answers once. Setting its tick to -1 retires it,
    // since ticks count from 0. The result is a made-up time that is never 0 for a press: one at
    // tick 3 gives 1003, while 0 means no press.
    for (auto& p : presses)
      if (p.first == tick && p.second == code) {
        p.first = -1;
        return 1000u + static_cast<u32>(tick);
      }
    return 0;
  }
  // Sleeping moves the test clock instead of waiting, so waits cost no real time and last equally
  // long in every run.
  void Sleep(u32 ms) override { AdvanceTestClock(ms); }
  int ShowRetryBox(const char* text) override {
    if (g_reports) g_reports->push_back(std::string("retry box: ") + Cp932ToUtf8(text));
    return 0;  // Cancel: the caller ends the process
  }
  int tick = 0;
  int composed = 0;
  std::vector<std::pair<int, int>> presses;
};

bool RecordReport(std::string_view text) {
  std::string t = Cp932ToUtf8(text);
  if (g_reports) g_reports->push_back(t);
  // A missing function is reported until Cancel: answer Cancel at once.
  return t.find("がメモリ上に発見できませんでした") == std::string::npos;
}

// The exception unwinds out of the running tick to the catch in RunProbe, which lets the test
// process live on and the state be described.
void ThrowExit() { throw TProbeExit{}; }

// Runs before and after a probe. Threads and event hooks hold pointers into object code, so they
// are released before ReleaseQuenor. The event list is unlocked first because a run may stop with
// it locked.
void CleanMachine() {
  FreeAllThreads();
  LockEventList(0);
  ReleaseEventAll();
  ReleaseQuenor();
  FreeAllReadMarks();
  ResetGlobalVariables();
  ResetEternalVariables();
  SetReadObjectsText("");
  ResetScriptClockForTests();
  ClearSkipModes();
  ClearSkipSuppress();
  SetAutoReady(0);
  ResetInterpreterLoopState();
  SetStepLimit(0);
}

// Describes values, numbering each string and array by first appearance so that sharing shows.
class Describer {
 public:
  explicit Describer(const u8* code) : code_(code) {}

  // Writes a code pointer as its distance from the start of the object's code, so two runs that
  // loaded the code at different addresses give the same text. The subtraction is done on integers
  // because the pointer may belong to another block; one below the start comes out negative.
  std::string Addr(const void* p) const {
    if (!p) return "0";
    const intptr_t d = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(code_));
    return "c" + std::to_string(static_cast<long long>(d));
  }

  void String(std::ostringstream& o, const TStringObj* s) {
    if (!s) {
      o << "s:null";
      return;
    }
    // The map's size before insertion is the new number, shared by strings and arrays. A pointer
    // met again prints just its number, so one string in two slots reads s#0{...} and then s#0,
    // while two equal copies get different numbers.
    auto [it, fresh] = ids_.emplace(s, static_cast<int>(ids_.size()));
    o << "s#" << it->second;
    if (!fresh) return;
    o << "{rc" << s->refcount << " n" << s->size << " ";
    for (i32 i = 0; i < s->size; ++i) {
      char b[4];
      // The cast to u8 matters for double-byte text: a signed char 0x95 would widen to FFFFFF95
      // and be cut short by the four-byte buffer.
      std::snprintf(b, sizeof b, "%02X", static_cast<u8>(s->text[i]));
      o << b;
    }
    o << "}";
  }

  void Value(std::ostringstream& o, const TValue& v, bool) {
    o << "h" << v.hash << " t" << v.type << " k" << v.kind << " ";
    // Floats are written as raw bits too, so -0.0 and 0.0, or two different NaNs, count as a
    // difference.
    if (v.type == kTypeInt || v.type == kTypeFloat) {
      o << "p" << v.payload.f_bits;
      return;
    }
    if (v.type == kTypeString) {
      String(o, v.payload.s);
      return;
    }
    if (!IsArrayType(v.type)) {
      o << "?" << v.payload.f_bits;
      return;
    }
    const TArrayObj* a = v.payload.a;
    if (!a) {
      o << "a:null";
      return;
    }
    auto [it, fresh] = ids_.emplace(a, static_cast<int>(ids_.size()));
    o << "a#" << it->second;
    if (!fresh) return;
    o << "{rc" << a->refcount << " " << a->dim0 << "x" << a->dim1 << "x" << a->dim2 << " e" << a->element_type << ":";
    for (i64 i = 0; i < ArrayElementCount(a); ++i) {
      o << " ";
      if (a->element_type == kTypeString) String(o, a->elements[i].s);
      else o << a->elements[i].f_bits;
    }
    o << "}";
  }

  // Capacity is printed beside the count, so a table that grew differently shows even when its
  // values agree.
  void Table(std::ostringstream& o, const char* name, const TVariableTable& t) {
    o << name << " count " << t.count << " capacity " << t.capacity << "\n";
    for (i32 i = 0; i < t.count; ++i) {
      o << "  " << i << ": ";
      Value(o, t.slots[i], true);
      o << "\n";
    }
  }

  void Thread(std::ostringstream& o, const TScriptThread* t) {
    o << "thread id " << t->id << " state " << t->state << " frame " << t->frame_index << " owner " << t->owner_id
      << " restart " << Addr(t->restart_entry) << " presses " << t->decide_press << "/" << t->cancel_press << "/"
      << t->extra_press << "\n";
    for (i32 i = 0; i <= t->frame_index && i < kMaxFrames; ++i) {
      const TCallFrame& f = t->frames[i];
      o << " frame " << i << " ip " << Addr(f.ip) << " base " << f.base << " top " << f.top << " discard " << f.discard
        << " line " << f.line << " handlers " << Addr(f.decide_handler) << "/" << Addr(f.cancel_handler) << "/"
        << Addr(f.extra_handler) << " target " << Addr(f.jump_target) << " exit " << Addr(f.exit_handler) << " wake "
        << f.wake_time << " stamp " << f.wait_stamp << " marks " << static_cast<int>(f.read_mark_lookup) << "\n";
    }
    // The current frame's top bounds the live part of the stack that all the thread's frames
    // share.
    const i32 top = t->frames[t->frame_index].top;
    o << " stack top " << top << " capacity " << t->stack_capacity << "\n";
    for (i32 i = 0; i < t->stack_capacity; ++i) {
      const TValue& v = t->stack[i];
      if (i >= top) {
        // Of a slot above the top only its name hash can show again (a push keeps it).
        if (v.hash) o << "  " << i << "~ h" << v.hash << "\n";
        continue;
      }
      o << "  " << i << ": ";
      Value(o, v, true);
      o << "\n";
    }
    Table(o, " vars", t->vars);
  }

 private:
  const u8* code_;
  std::map<const void*, int> ids_;
};

std::string Describe(const TScriptObject* obj, const std::vector<i32>& ticks, const std::vector<std::string>& reports,
                     bool exited, const ProbeHost& host) {
  std::ostringstream o;
  // One Describer serves the threads and both tables, so a string held by a stack slot and a
  // global carries the same number in both places.
  Describer d(obj->code);
  o << "ticks";
  for (i32 r : ticks) o << " " << r;
  o << "\nexited " << exited << " step limit " << StepLimitReached() << " run state " << GetRunState() << "\n";
  o << "reports " << reports.size() << "\n";
  for (const std::string& r : reports) o << "  " << r << "\n";
  o << "skip all " << IsSkipAll() << " read " << IsSkipRead() << " auto " << IsAutoFlag() << " forced " << IsForcedSkip()
    << " suppress " << GetSkipSuppress() << " line read " << IsLineRead() << " hold " << GetClockHold() << " speed "
    << GetClockSpeed() << " offset " << GetClockOffset() << "\n";
  o << "frames " << GetFrameCounter() << " composed " << host.composed << " read objects \"" << GetReadObjectsText()
    << "\" thread ids " << GetThreadIdCounter() << "\n";
  for (const TScriptThread* t = GetThreadList(); t; t = t->next) d.Thread(o, t);
  d.Table(o, "globals", *GetGlobalTable());
  d.Table(o, "eternals", *GetEternalTable());
  for (const TEventHook* h = GetEventHookList(); h; h = h->next)
    o << "hook key " << h->key << " owner " << h->owner << " keep " << h->keep << " handler " << d.Addr(h->handler) << "\n";
  o << "code";
  // Dumps the code as it stands after the run, so bytes changed during execution appear in the
  // comparison.
  for (u32 i = 0; i < obj->code_size; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", obj->code[i]);
    o << (i % 32 ? "" : "\n ") << b;
  }
  o << "\n";
  return o.str();
}

// Fills arrays with known values: integers run -5, -2, 1 and so on, up to 28 for the twelve
// elements of @ia, and floats rise by 0.5, which is exact in binary. String elements stay as
// NewArray made them.
void AddArray(const char* name, i16 type, i32 d0, i32 d1, i32 d2) {
  TValue v{};
  v.type = type;
  v.payload.a = NewArray(type, d0, d1, d2);
  for (i64 i = 0; i < ArrayElementCount(v.payload.a); ++i) {
    if (type == kTypeIntArray) v.payload.a->elements[i].i = static_cast<i32>(i * 3 - 5);
    else if (type == kTypeFloatArray) v.payload.a->elements[i].f = static_cast<float>(i) * 0.5f;
  }
  SetVariableValueByName(name, v);
}

}  // namespace

// Sets up the machine, runs the object and puts the hooks, host and clock back. The description is
// written when the object loads and has an entry; otherwise just the live counts are taken. It
// works on global state, so two probes cannot overlap.
TProbeOutcome RunProbe(const std::vector<u8>& object, const TProbeConfig& config) {
  TProbeOutcome out;
  static ProbeHost host;
  // The host is static and keeps its fields between calls, so tick, composed and presses start
  // afresh here.
  host = ProbeHost{};
  host.presses = config.presses;
  std::vector<std::string> reports;
  g_reports = &reports;
  g_save_root = config.save_root;

  ClearSyscallRegistrations();
  RegisterDispatcherSyscalls();
  RegisterVmCoreSyscalls();
  ResetDispatcherServices();
  ResetSkipInputHooks();
  ResetScriptErrorHooks();
  TScriptErrorHooks err{};
  err.show_retry_error_box = RecordReport;
  err.abort_cleanup = [] {};
  err.leave_full_screen = [] {};
  err.get_auto_open_error_line = [] { return 0; };
  SetScriptErrorHooks(err);
  TVmSettingsHooks settings{};
  // Reading a setting gives the caller's default and writing does nothing, so no stored setting
  // can influence a run.
  settings.get_save_root = [] { return g_save_root; };
  settings.read_setting_int = [](const char*, i32 def) { return def; };
  settings.write_setting_int = [](const char*, i32) {};
  SetVmSettingsHooks(settings);
  ForceScriptErrorMode(0);
  SetVmHost(&host);
  UseTestClock(true);
  // The clock, the first thread id and the random seed start from constants. All can affect the
  // description, and two runs of one object could not be compared without this.
  SetTestClock(100000);
  CleanMachine();
  SetThreadIdCounter(0x20000, false);
  EngineSrand(12345);
  const TInterpreterLoop loop_before = GetInterpreterLoop();
  SelectInterpreterLoop(config.loop);

  // Taken before the object loads and again after the final cleanup, so a difference between the
  // two counts shows what the run left alive.
  out.live_before = GetLiveObjectCount();
  std::string error;
  TScriptObject* obj = LoadObjectFromMemory("PROBE", object.data(), object.size(), 0, &error);
  if (obj && obj->entry_offset >= 0) {
    out.loaded = true;
    AddArray("@ia", kTypeIntArray, 1, 3, 4);
    AddArray("@fa", kTypeFloatArray, 1, 1, 5);
    AddArray("@sa", kTypeStringArray, 2, 2, 2);
    TScriptThread* t = NewScriptThread(0);
    t->frames[0].ip = obj->code + obj->entry_offset;
    SelectThread(t);
    SetStepLimit(config.step_limit);
    std::vector<i32> ticks;
    bool exited = false;
    ClearExitHandlers();
    // The list is emptied first, making ThrowExit the sole handler, and emptied again after the
    // loop so that a later real exit does not throw.
    PushExitHandler(ThrowExit);
    try {
      for (int i = 0; i < config.max_ticks; ++i) {
        host.tick = i;
        // Time moves before the tick runs: with 16 ms per tick, the first one sees 100016.
        AdvanceTestClock(config.tick_ms);
        const i32 r = RunScriptTick();
        // Recorded before the stop test, so the value that ends the loop is in the list. A tick
        // ended by the exit exception never gets here and leaves no entry.
        ticks.push_back(r);
        if (r >= 0 || StepLimitReached()) break;
      }
    } catch (const TProbeExit&) {
      exited = true;
    }
    ClearExitHandlers();
    // Must come before CleanMachine, because the description reads the object's code, the threads
    // and the variable tables.
    out.description = Describe(obj, ticks, reports, exited, host);
  }
  CleanMachine();
  out.live_after = GetLiveObjectCount();
  SelectInterpreterLoop(loop_before);
  SetVmHost(nullptr);
  ResetScriptErrorHooks();
  ResetVmSettingsHooks();
  ClearSyscallRegistrations();
  UseTestClock(false);
  // The list it points to is destroyed when this function returns.
  g_reports = nullptr;
  return out;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  std::vector<std::string> context;
  int line = 0;
  for (;;) {
    // Both streams are read before either result is tested, which keeps them on the same line
    // number. The one that ends first is shown as (end).
    const bool ga = static_cast<bool>(std::getline(sa, la));
    const bool gb = static_cast<bool>(std::getline(sb, lb));
    ++line;
    if (!ga && !gb) break;
    if (!ga || !gb || la != lb) {
      std::string out = "line " + std::to_string(line) + ":\n";
      for (const std::string& c : context) out += "   " + c + "\n";
      out += " - " + (ga ? la : std::string("(end)")) + "\n + " + (gb ? lb : std::string("(end)")) + "\n";
      return out;
    }
    context.push_back(la);
    if (context.size() > 4) context.erase(context.begin());
  }
  // Reached when every line matches but the texts do not, as when one of them ends in a newline
  // and the other does not.
  return "lengths differ\n";
}

}  // namespace quenor::probe
