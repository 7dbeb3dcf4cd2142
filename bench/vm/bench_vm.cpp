// Instructions per second of the VM on three loops (integer arithmetic with a conditional jump,
// string concatenation, script function calls), with Lua 5.4 running the same loops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "qasm/qasm.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/thread.h"

namespace {
using namespace quenor;

constexpr int kIterations = 100000;

struct Loop {
  const char* name;
  const char* vm_source;  // one object; ITER is replaced by the iteration count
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
     13,
     "local acc = 0 local i = 0 while i < ITER do acc = i * 3 + 7 i = i + 1 end"},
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
     11,
     "local a, b = 'abc', 'def' local s = '' local i = 0 while i < ITER do s = a .. b i = i + 1 end"},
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
     14,
     "local function inc(x) return x + 1 end local r = 0 local i = 0 while i < ITER do r = inc(i) i = i + 1 end"},
};

std::string WithCount(std::string s) {
  for (size_t p; (p = s.find("ITER")) != std::string::npos;) s.replace(p, 4, std::to_string(kIterations));
  return s;
}

void BM_Vm(benchmark::State& state, const Loop* loop) {
  qasm::AsmResult r = qasm::Assemble(WithCount(loop->vm_source));
  if (!r.ok) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  std::string error;
  TScriptObject* o = LoadObjectFromMemory(loop->name, r.bytes.data(), r.bytes.size(), 0, &error);
  for (auto _ : state) {
    TScriptThread* t = NewScriptThread(0);
    t->frames[0].ip = o->code + o->entry_offset;
    SelectThread(t);
    SetRunState(kRunOn);
    RunCurrentThreadTurn();
    FreeThread(t);
  }
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations *
                                                     loop->instructions_per_iteration,
                                                 benchmark::Counter::kIsRate);
  ReleaseQuenor();
}

void BM_Lua(benchmark::State& state, const Loop* loop) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string src = WithCount(loop->lua_source);
  if (luaL_loadstring(L, src.c_str()) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_call(L, 0, 0);
  }
  state.counters["loop/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations, benchmark::Counter::kIsRate);
  lua_close(L);
}

// Collects the time per run of every benchmark so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};
}  // namespace

int main(int argc, char** argv) {
  for (const Loop& l : kLoops) {
    benchmark::RegisterBenchmark((std::string("vm/") + l.name).c_str(), BM_Vm, &l);
    benchmark::RegisterBenchmark((std::string("lua/") + l.name).c_str(), BM_Lua, &l);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nLoop time of the VM relative to Lua 5.4 (above 1: the VM is slower):\n");
  for (const Loop& l : kLoops) {
    double vm = reporter.times[std::string("vm/") + l.name];
    double lua = reporter.times[std::string("lua/") + l.name];
    if (vm > 0 && lua > 0) std::printf("  %-14s %.2f\n", l.name, vm / lua);
  }
  benchmark::Shutdown();
  return 0;
}
