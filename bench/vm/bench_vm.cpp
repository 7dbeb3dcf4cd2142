// The VM beside Lua 5.4 on five loops: integer arithmetic with a conditional jump, string
// concatenation, script function calls, an array-element sum in a nested loop, and a loop of
// system calls. Each loop runs in the fast loop, in the reference loop and in Lua; the table
// shows each, and the closing lines give the loop time relative to Lua's: the median over many
// rounds of one run of each side, made back to back so that both see the same machine load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "qasm/qasm.h"
#include "vm/dispatch.h"
#include "vm/interp.h"
#include "vm/lib_calls.h"
#include "vm/object.h"
#include "vm/sys_core.h"
#include "vm/thread.h"
#include "vm/variables.h"

namespace {
using namespace quenor;

constexpr int kIterations = 100000;
constexpr int kArrayLength = 100;  // the array sum: kIterations / kArrayLength outer rounds

struct Loop {
  const char* name;
  const char* vm_source;  // one object; ITER, OUTER and LENGTH are replaced
  int instructions_per_iteration;
  const char* lua_source;
};

const Loop kLoops[] = {
    {"int_arith",
     R"(.entry main
main:
  locals i i
loop:
  load.i _0
  push.i ITER
  lt.i
  jf done
  load.i _0
  push.i 3
  mul.i
  push.i 7
  add.i
  st.set.i.d _1
  load.i _0 pre++
  pop
  jmp loop
done:
  ret
)",
     13, "local acc = 0 local i = 0 while i < ITER do acc = i * 3 + 7 i = i + 1 end"},
    {"string_concat",
     R"(.entry main
main:
  locals i s
loop:
  load.i _0
  push.i ITER
  lt.i
  jf done
  push.s "abc"
  push.s "def"
  add.s
  st.set.s.d _1
  load.i _0 pre++
  pop
  jmp loop
done:
  ret
)",
     11, "local a, b = 'abc', 'def' local s = '' local i = 0 while i < ITER do s = a .. b i = i + 1 end"},
    {"function_call",
     R"(.entry main
.func inc inc
main:
  locals i i
loop:
  load.i _0
  push.i ITER
  lt.i
  jf done
  load.i _0
  call inc 1
  st.set.i.d _1
  load.i _0 pre++
  pop
  jmp loop
done:
  ret
inc:
  load.i _-2
  push.i 1
  add.i
  ret
)",
     14, "local function inc(x) return x + 1 end local r = 0 local i = 0 while i < ITER do r = inc(i) i = i + 1 end"},
    {"array_sum",
     R"(.entry main
main:
  locals i i i ia
  load.ia @arr
  st.set.ia.d _3
outer:
  load.i _0
  push.i OUTER
  lt.i
  jf done
  push.i 0
  st.set.i.d _1
inner:
  load.i _1
  push.i LENGTH
  lt.i
  jf next
  load.i _1
  load.i _3[1]
  st.add.i.d _2
  load.i _1 pre++
  pop
  jmp inner
next:
  load.i _0 pre++
  pop
  jmp outer
done:
  ret
)",
     10,
     "local arr = {} for k = 1, LENGTH do arr[k] = k - 1 end "
     "local sum = 0 local i = 0 while i < OUTER do local j = 1 while j <= LENGTH do sum = sum + arr[j] j = j + 1 end i = i + 1 end"},
    {"syscalls",
     R"(.entry main
main:
  locals i i i
loop:
  load.i _0
  push.i ITER
  lt.i
  jf done
  sys get_time 0
  st.set.i.d _1
  push.i 100
  sys rand_int 1
  st.add.i.d _2
  load.i _0 pre++
  pop
  jmp loop
done:
  ret
)",
     12, "local t, r = 0, 0 local i = 0 while i < ITER do t = os.time() r = r + math.random(100) i = i + 1 end"},
};

std::string Fill(std::string s) {
  const std::pair<const char*, int> words[] = {
      {"ITER", kIterations}, {"OUTER", kIterations / kArrayLength}, {"LENGTH", kArrayLength}};
  for (const auto& [word, value] : words)
    for (size_t p; (p = s.find(word)) != std::string::npos;) s.replace(p, std::string(word).size(), std::to_string(value));
  return s;
}

// One loop's script object, loaded once; Run() executes the whole loop in a new main thread.
class VmLoop {
 public:
  explicit VmLoop(const Loop& loop) {
    qasm::AsmResult r = qasm::Assemble(Fill(loop.vm_source));
    if (!r.ok) {
      error_ = r.error;
      return;
    }
    object_ = LoadObjectFromMemory(loop.name, r.bytes.data(), r.bytes.size(), 0, &error_);
  }
  bool ok() const { return object_ != nullptr; }
  const std::string& error() const { return error_; }
  void Run(TInterpreterLoop which) const {
    SelectInterpreterLoop(which);
    TScriptThread* t = NewScriptThread(0);
    t->frames[0].ip = object_->code + object_->entry_offset;
    SelectThread(t);
    SetRunState(kRunOn);
    RunCurrentThreadTurn();
    FreeThread(t);
  }

 private:
  TScriptObject* object_ = nullptr;
  std::string error_;
};

class LuaLoop {
 public:
  explicit LuaLoop(const Loop& loop) : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    if (luaL_loadstring(L_, Fill(loop.lua_source).c_str()) != LUA_OK) {
      error_ = lua_tostring(L_, -1);
      return;
    }
    fn_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  ~LuaLoop() { lua_close(L_); }
  bool ok() const { return fn_ != LUA_NOREF; }
  const std::string& error() const { return error_; }
  void Run() const {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, fn_);
    lua_call(L_, 0, 0);
  }

 private:
  lua_State* L_;
  int fn_ = LUA_NOREF;
  std::string error_;
};

void SetUpMachine() {
  ClearSyscallRegistrations();
  RegisterDispatcherSyscalls();
  RegisterVmCoreSyscalls();
  RegisterNumberSyscalls();
  // The array of the array-sum loop: 0, 1, ... as a global int array.
  TValue arr{};
  arr.type = kTypeIntArray;
  arr.payload.a = NewArray(kTypeIntArray, 1, 1, kArrayLength);
  for (int k = 0; k < kArrayLength; ++k) arr.payload.a->elements[k].i = k;
  SetVariableValueByName("@arr", arr);
}

void BM_Vm(benchmark::State& state, const Loop* loop, TInterpreterLoop which) {
  VmLoop vm(*loop);
  if (!vm.ok()) {
    state.SkipWithError(vm.error().c_str());
    return;
  }
  for (auto _ : state) vm.Run(which);
  state.counters["instr/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kIterations * loop->instructions_per_iteration, benchmark::Counter::kIsRate);
}

void BM_Lua(benchmark::State& state, const Loop* loop) {
  LuaLoop lua(*loop);
  if (!lua.ok()) {
    state.SkipWithError(lua.error().c_str());
    return;
  }
  for (auto _ : state) lua.Run();
  state.counters["loop/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations, benchmark::Counter::kIsRate);
}

template <class F>
double Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median over `rounds` rounds of the ratio of one run of the VM to one run of Lua made right
// after it (the two sides of a round see the same load on the machine).
double MedianRatio(const std::function<void()>& vm, const std::function<void()>& lua, int rounds) {
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    const double a = Seconds(vm);
    const double b = Seconds(lua);
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

void PrintRatios(int rounds, const std::string& only) {
  std::printf("\nLoop time of the VM relative to Lua 5.4 (above 1: the VM is slower):\n");
  for (const Loop& l : kLoops) {
    if (!only.empty() && only != l.name) continue;
    VmLoop vm(l);
    LuaLoop lua(l);
    if (!vm.ok() || !lua.ok()) {
      std::printf("  %s: %s%s\n", l.name, vm.error().c_str(), lua.error().c_str());
      continue;
    }
    const auto run_lua = [&] { lua.Run(); };
    std::printf("%s %.2f\n", l.name, MedianRatio([&] { vm.Run(TInterpreterLoop::kFast); }, run_lua, rounds));
    std::printf("%s.reference %.2f\n", l.name, MedianRatio([&] { vm.Run(TInterpreterLoop::kReference); }, run_lua, rounds / 4 + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --ratio_rounds=N: alternating runs per loop for the closing ratios (0 leaves them out);
  // --ratio_loop=NAME: the ratio of that loop only.
  int rounds = 40;
  std::string only;
  for (int i = 1; i < argc;) {
    const std::string a = argv[i];
    if (a.rfind("--ratio_rounds=", 0) == 0) rounds = std::atoi(a.c_str() + 15);
    else if (a.rfind("--ratio_loop=", 0) == 0) only = a.substr(13);
    else {
      ++i;
      continue;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  SetUpMachine();
  for (const Loop& l : kLoops) {
    benchmark::RegisterBenchmark((std::string("vm/") + l.name).c_str(), BM_Vm, &l, TInterpreterLoop::kFast);
    benchmark::RegisterBenchmark((std::string("vm.reference/") + l.name).c_str(), BM_Vm, &l, TInterpreterLoop::kReference);
    benchmark::RegisterBenchmark((std::string("lua/") + l.name).c_str(), BM_Lua, &l);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (rounds > 0) PrintRatios(rounds, only);
  benchmark::Shutdown();
  ReleaseQuenor();
  return 0;
}
