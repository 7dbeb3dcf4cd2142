// Starting the desktop's opener and other programs with posix_spawn and an argument vector.
#include "platform/opener.h"

#include <mutex>

#include "platform/process.h"

namespace quenor {
namespace {

std::mutex g_mutex;
std::string g_opener = "xdg-open";

}  // namespace

int SpawnProgram(const std::vector<std::string>& argv) {
  const int pid = StartProcess(argv, {}, true);
  // The child is reaped when it ends, so that no finished program stays behind as a zombie.
  if (pid > 0) ReapProcessInBackground(pid);
  return pid;
}

bool OpenWithDesktop(const std::string& target) {
  std::string program;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    program = g_opener;
  }
  return SpawnProgram({program, target}) > 0;
}

void SetDesktopOpener(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_opener = program.empty() ? "xdg-open" : program;
}

}  // namespace quenor
