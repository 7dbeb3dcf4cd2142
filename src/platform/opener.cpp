// Starting the desktop's opener and other programs with posix_spawn and an argument vector.
#include "platform/opener.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace quenor {
namespace {

std::mutex g_mutex;
std::string g_opener = "xdg-open";

}  // namespace

int SpawnProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  // The child is reaped when it ends, so that no finished program stays behind as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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
