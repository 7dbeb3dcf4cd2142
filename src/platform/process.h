// Other programs the engine starts and may wait for (the script compiler, the author's editor,
// the desktop's opener): an argument vector and a working folder, never a shell, each child in a
// process group of its own, every wait bounded.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

// Starts argv[0] with the arguments exactly as given: standard input from /dev/null, standard
// output and error shared, no other descriptor inherited, signal dispositions and mask at their
// defaults, working folder `cwd` ("" keeps ours). With `search_path` a program name without "/"
// is looked up in PATH; otherwise argv[0] is a path (a relative one is taken against our own
// current folder, not against `cwd`). Returns the child's pid (also its process group), or -1
// when the program cannot be started.
int StartProcess(const std::vector<std::string>& argv, const std::string& cwd = {}, bool search_path = false);

enum class ProcessEnd : i32 {
  kExited = 0,     // `code` is its exit status
  kSignalled = 1,  // `code` is the signal that ended it
  kTimedOut = 2,   // still running at the limit: its process group was killed
  kLost = 3,       // not a child of ours (or already reaped)
};
struct ProcessResult {
  ProcessEnd end = ProcessEnd::kLost;
  int code = 0;
  bool Succeeded() const { return end == ProcessEnd::kExited && code == 0; }
};

// Waits for a child started by StartProcess at most `timeout_ms` of real time, running `idle`
// between its looks (about every `poll_ms`). At the limit the child's whole process group is
// killed and reaped. Main thread or any other.
ProcessResult WaitForProcess(int pid, u32 timeout_ms, u32 poll_ms, const std::function<void()>& idle = {});

// One look without waiting: true (with the result) once the child has ended and is reaped.
bool TryReapProcess(int pid, ProcessResult* result);

// Reaps the child from a thread of its own, so that the caller need not wait and no zombie stays.
// With `timeout_ms` nonzero the child's group is killed at that limit. `on_end`, when given, runs
// on that thread once the child is gone.
void ReapProcessInBackground(int pid, u32 timeout_ms = 0, std::function<void(ProcessResult)> on_end = {});

// This process's id (what the debugger link names the engine by).
int CurrentProcessId();

}  // namespace quenor
