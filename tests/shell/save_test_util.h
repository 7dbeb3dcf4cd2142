// Shared set-up of the save tests: a game folder that is also the save root, every system
// call registered with the saves wired in, assembled objects run through the real VM on a host
// whose clock stands still, a save builder that follows the file's table independently of the
// engine's writer, and a description of the script state that shows which values share objects.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>

#include "files/archive.h"
#include "graphics/text/message_log.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "qasm/qasm.h"
#include "shell/lifecycle.h"
#include "shell/requests.h"
#include "shell/save_file.h"
#include "shell/startup.h"
#include "shell/syscall_modules.h"
#include "shell/system_file.h"
#include "shell_test_util.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/script_errors.h"
#include "vm/variables.h"

namespace quenor::savetest {

using shelltest::ShellTest;

// A host on which waits never end: a script stops at its wait and the test looks at it.
class StillHost : public VmHost {
 public:
  void Sleep(u32) override {}
};

inline void Put32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}
inline u32 Get32(const std::vector<u8>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}
inline void App32(std::vector<u8>& b, u32 v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// A save file built from the layout tables alone: the header fields at their offsets, the
// frames, the value records and a blob laid out by hand.
struct HandSave {
  std::string title = "hand";
  i32 thumb_w = 0, thumb_h = 0;
  std::vector<u8> thumb;
  struct Frame {
    std::string name;
    i32 ip = 0, base = 1, top = 1, discard = 0, line = 0, decide = 0, cancel = 0, extra = 0, jump = 0, exit = 0;
  };
  std::vector<Frame> frames;
  struct Record {
    u32 hash;
    i32 type;
    i32 word3;
    u32 payload;
  };
  std::vector<Record> globals, thread_vars, stack;
  std::vector<u8> blob;
  i32 window_flag = 0;
  // The header's own counts and sizes (-1: what the parts above give).
  i32 frame_index = -1, blob_size = -1;
  std::vector<u8> log = std::vector<u8>(40000, 0);

  // Blob records; each returns its offset.
  i32 String(const std::string& text) {
    const i32 at = static_cast<i32>(blob.size());
    App32(blob, 1);
    App32(blob, static_cast<u32>(at));
    App32(blob, static_cast<u32>(text.size() + 1));
    blob.insert(blob.end(), text.begin(), text.end());
    blob.push_back(0);
    return at;
  }
  i32 IntArray(i32 d0, i32 d1, i32 d2, const std::vector<i32>& elements) {
    const i32 at = static_cast<i32>(blob.size());
    for (u32 v : {1u, static_cast<u32>(at), static_cast<u32>(d0), static_cast<u32>(d1), static_cast<u32>(d2)}) App32(blob, v);
    for (i32 e : elements) App32(blob, static_cast<u32>(e));
    App32(blob, 0xDEADBEEF);
    return at;
  }
  // Slots are offsets of string records placed later (patched with SetSlot), or -1.
  i32 StringArray(i32 n, size_t* slots_at) {
    const i32 at = static_cast<i32>(blob.size());
    for (u32 v : {1u, static_cast<u32>(at), 1u, 1u, static_cast<u32>(n), 0xDEADBEEFu}) App32(blob, v);
    *slots_at = blob.size();
    for (i32 i = 0; i < n; ++i) App32(blob, 0xFFFFFFFFu);
    return at;
  }
  void SetSlot(size_t slots_at, i32 i, i32 offset) { Put32(blob, slots_at + 4 * static_cast<size_t>(i), static_cast<u32>(offset)); }

  std::vector<u8> Bytes() const {
    std::vector<u8> b(41952, 0);
    std::memcpy(b.data(), "QuenorSavV1.103", 16);
    std::memcpy(b.data() + 16, title.data(), title.size());
    Put32(b, 144, static_cast<u32>(frame_index >= 0 ? frame_index : static_cast<i32>(frames.size()) - 1));
    Put32(b, 148, static_cast<u32>(thumb_w));
    Put32(b, 152, static_cast<u32>(thumb_h));
    Put32(b, 156, static_cast<u32>(globals.size()));
    Put32(b, 160, static_cast<u32>(thread_vars.size()));
    Put32(b, 164, static_cast<u32>(stack.size()));
    Put32(b, 168, static_cast<u32>(blob_size >= 0 ? blob_size : static_cast<i32>(blob.size())));
    Put32(b, 1948, static_cast<u32>(window_flag));
    std::memcpy(b.data() + 1952, log.data(), 40000);
    b.insert(b.end(), thumb.begin(), thumb.end());
    for (const Frame& f : frames) {
      std::vector<u8> r(168, 0);
      std::memcpy(r.data(), f.name.data(), std::min<size_t>(f.name.size(), 128));
      const i32 w[] = {f.ip, f.base, f.top, f.discard, f.line, f.decide, f.cancel, f.extra, f.jump, f.exit};
      for (size_t i = 0; i < 10; ++i) Put32(r, 128 + 4 * i, static_cast<u32>(w[i]));
      b.insert(b.end(), r.begin(), r.end());
    }
    for (const auto* table : {&globals, &thread_vars, &stack})
      for (const Record& r : *table)
        for (u32 v : {r.hash, static_cast<u32>(r.type), static_cast<u32>(r.word3), r.payload}) App32(b, v);
    b.insert(b.end(), blob.begin(), blob.end());
    return b;
  }
};

// A main function that turns saving on, passes a save point titled `title` and waits there.
inline std::string SavePointScript(const std::string& title) {
  return ".entry main\n.lines 4\nmain:\n  line 1\n  sys.d save_enable 0\n  sys.d save_point_enable 0\n  push.s \"" + title +
         "\"\n  sys.d save_point 1\n  push.i 100000\n  sys.d wait 1\n  ret\n";
}

class SaveTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    UseTestClock(true);
    SetTestClock(50000);
    ResetScriptClockForTests();
    ResetRuntimeServicesForTests();
    ResetRequestServicesForTests();
    ResetSavesForTests();
    ResetRuntimeCountForTests();
    ResetArchiveSetsForTests();
    SetArchiveBaseDir(dir_.c_str());
    ClearSyscallRegistrations();
    RegisterAllSyscalls();
    InstallSaveServices();
    ForceScriptErrorMode(0);
    SetSaveRootForTests(dir_, dir_);
    TVmSettingsHooks vm;
    vm.get_save_root = [] { return GetSaveRootHost(); };
    SetVmSettingsHooks(vm);
    g_reports.clear();
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      g_reports.emplace_back(Cp932ToUtf8(text));
      return true;
    };
    SetScriptErrorHooks(err);
    SetVmHost(&host_);
    FreeAllThreads();
    ResetRuntime();
  }
  void TearDown() override {
    FreeAllThreads();
    ResetSavesForTests();
    ResetGlobalVariables();
    ResetEternalVariables();
    ClearMessageLog();
    ResetRuntimeServicesForTests();
    ResetRequestServicesForTests();
    ResetRuntimeCountForTests();
    ResetStartupStateForTests();
    ResetArchiveSetsForTests();
    ResetScriptErrorHooks();
    SetVmHost(nullptr);
    UseTestClock(false);
    ReleaseHeld();
    ShellTest::TearDown();
  }

  // Assembles an object into the game folder as a file (so a load finds it) and loads it.
  TScriptObject* WriteObject(const char* name, const std::string& src) {
    qasm::AsmResult r = qasm::Assemble(src);
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return nullptr;
    std::ofstream(dir_ + "/" + name + ".qno", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    RefreshHostDirCache();
    return FetchObject(name);
  }
  // Points the main thread at the object's entry and runs ticks (the script stops at a wait).
  void StartAt(TScriptObject* o) { CurrentFrame()->ip = o->code + o->entry_offset; }
  void Ticks(int n = 20) {
    for (int i = 0; i < n; ++i)
      if (RunScriptTick() >= 0) return;
  }
  std::vector<u8> FileBytes(const std::string& rel) {
    std::ifstream f(dir_ + "/" + rel, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& rel, const std::vector<u8>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    RefreshHostDirCache();
  }
  // The load as the run loop does it: prepared, the runtime reset, the save read.
  bool LoadSlotFile(const std::string& engine_path) {
    if (PrepareLoad(engine_path) != TLoadCheck::kReady) return false;
    ResetRuntime();
    return ReadSaveFile();
  }

  static inline std::vector<std::string> g_reports;
  StillHost host_;
};

// A table of values described so that sharing shows: each string or array gets the number of
// the first value that held it ("=2" when it is the object of value 2).
inline std::vector<std::string> Describe(const TValue* v, i32 n, std::map<const void*, int>* seen) {
  std::vector<std::string> out;
  for (i32 i = 0; i < n; ++i) {
    std::string d = std::to_string(v[i].hash) + " t" + std::to_string(v[i].type) + " k" + std::to_string(v[i].kind) + " ";
    const void* obj = IsObjectType(v[i].type) ? static_cast<const void*>(v[i].payload.a) : nullptr;
    if (obj) {
      auto [it, fresh] = seen->emplace(obj, static_cast<int>(seen->size()));
      d += "#" + std::to_string(it->second) + (fresh ? "" : "(again)") + " ";
    }
    if (v[i].type == kTypeString) {
      d += std::string("'") + v[i].payload.s->text + "'";
    } else if (IsArrayType(v[i].type)) {
      const TArrayObj* a = v[i].payload.a;
      d += std::to_string(a->dim0) + "x" + std::to_string(a->dim1) + "x" + std::to_string(a->dim2) + "[";
      for (i64 k = 0; k < ArrayElementCount(a); ++k) {
        if (v[i].type == kTypeStringArray) {
          const TStringObj* s = a->elements[k].s;
          auto [it, fresh] = seen->emplace(s, static_cast<int>(seen->size()));
          d += "#" + std::to_string(it->second) + (fresh ? "" : "(again)") + "'" + (s ? s->text : "") + "' ";
        } else {
          d += std::to_string(a->elements[k].i) + " ";
        }
      }
      d += "]";
    } else {
      d += std::to_string(v[i].payload.i);
    }
    out.push_back(d);
  }
  return out;
}

// The main thread's globals, thread variables and stack, described together.
inline std::vector<std::string> DescribeMainThread() {
  std::map<const void*, int> seen;
  std::vector<std::string> out;
  const TVariableTable* g = GetGlobalTable();
  for (const std::string& s : Describe(g->slots, g->count, &seen)) out.push_back("global " + s);
  TScriptThread* t = FindThread(0);
  for (const std::string& s : Describe(t->vars.slots, t->vars.count, &seen)) out.push_back("thread " + s);
  for (const std::string& s : Describe(t->stack, ThreadFrame(t)->top, &seen)) out.push_back("stack " + s);
  return out;
}

}  // namespace quenor::savetest
