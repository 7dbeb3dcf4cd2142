// Exit-handler stack and the process exit that bypasses static destructors.
#include "platform/exit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace quenor {
namespace {
// Keeps exit handlers in one vector used as a stack, with the mutex held for each access to it.
// Running them empties the stack one by one, then flushes stdio and ends the process.
std::mutex g_exit_mutex;
std::vector<ExitHandler>& Handlers() {
  static auto* handlers = new std::vector<ExitHandler>();  // never destroyed
  return *handlers;
}
}  // namespace

void PushExitHandler(ExitHandler handler) {
  std::lock_guard lock(g_exit_mutex);
  Handlers().push_back(handler);
}

void RunExitHandlersAndExit(int code) {
  for (;;) {
    ExitHandler h = nullptr;
    {
      std::lock_guard lock(g_exit_mutex);
      if (Handlers().empty()) break;
      h = Handlers().back();
      Handlers().pop_back();
    }
    // Called with the lock released, so a handler can push another (it runs next) or exit again
    // without deadlock.
    h();
  }
  std::fflush(nullptr);
  _exit(code);
}

void ClearExitHandlers() {
  std::lock_guard lock(g_exit_mutex);
  Handlers().clear();
}

}  // namespace quenor
