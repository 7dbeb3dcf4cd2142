// Starting and waiting for other programs: posix_spawn with an argument vector, bounded waits.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// Children are started with posix_spawn and their ends collected with waitpid, whose status Reaped
// turns into a ProcessResult for the waiting functions. StartProcess makes the child the leader of
// a new process group, so its pid also names the group, and WaitForProcess relies on that to kill
// the child together with its helpers at the limit. A pid can be reaped once, so a child should
// have one waiter; a second one gets kLost.
extern char** environ;

namespace quenor {
namespace {

using Clock = std::chrono::steady_clock;

// One look at the child: true when it is gone (the result filled in).
bool Reaped(int pid, bool block, ProcessResult* r) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, block ? 0 : WNOHANG);
    // Zero comes back just with WNOHANG, while the child still runs; a blocking call does not get
    // here.
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR) continue;
      r->end = ProcessEnd::kLost;
      r->code = 0;
      return true;
    }
    if (WIFEXITED(status)) {
      r->end = ProcessEnd::kExited;
      r->code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      r->end = ProcessEnd::kSignalled;
      r->code = WTERMSIG(status);
    } else {
      continue;  // stopped or continued: not an end
    }
    return true;
  }
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv, const std::string& cwd, bool search_path) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the caller's strings, which outlive the spawn call; the null added after
  // them marks the end of the vector.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // A relative program path is resolved before the folder changes, as the caller expects.
  std::string program = argv[0];
  if (!search_path && program[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) program = std::string(here) + "/" + program;
  }
  bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  if (ok && !cwd.empty()) ok = posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()) == 0;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  // Blocked and ignored signals would otherwise pass to the child; group id 0 asks for a new group
  // numbered like the child's pid.
  ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
       posix_spawnattr_setpgroup(&attr, 0) == 0 &&
       posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = -1;
  int rc = -1;
  if (ok) {
    rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

ProcessResult WaitForProcess(int pid, u32 timeout_ms, u32 poll_ms, const std::function<void()>& idle) {
  ProcessResult r;
  if (pid <= 0) return r;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Reaped(pid, false, &r)) return r;
    if (Clock::now() >= until) break;
    if (idle) idle();
    // A second look, since idle may have taken long: a child that ended meanwhile is reported
    // without another sleep.
    if (Reaped(pid, false, &r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms ? poll_ms : 1));
  }
  // The negative pid addresses the whole group. The blocking reap then leaves no zombie, and its
  // result is overwritten, so a child that ended just before the kill still reports kTimedOut.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  Reaped(pid, true, &r);
  r.end = ProcessEnd::kTimedOut;
  r.code = 0;
  return r;
}

bool TryReapProcess(int pid, ProcessResult* result) { return pid > 0 && Reaped(pid, false, result); }

void ReapProcessInBackground(int pid, u32 timeout_ms, std::function<void(ProcessResult)> on_end) {
  if (pid <= 0) return;
  // The thread holds its own copies of the arguments, so the caller may return at once; anything
  // on_end refers to must live until it has run.
  std::thread([pid, timeout_ms, on_end = std::move(on_end)] {
    ProcessResult r;
    if (timeout_ms == 0) Reaped(pid, true, &r);
    else r = WaitForProcess(pid, timeout_ms, 20);
    if (on_end) on_end(r);
  }).detach();
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace quenor
