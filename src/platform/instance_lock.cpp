// The single-instance guard: flock on a lock file in the runtime folder, never released by hand.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/ipc.h"

namespace quenor {
namespace {

bool NameAllowed(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

std::mutex g_mutex;
// Locks this process holds (a child made by fork holds none of them: its entries are the parent's).
struct HeldLock {
  int fd;
  pid_t owner;
};
std::map<std::string, HeldLock>& Held() {
  static auto* held = new std::map<std::string, HeldLock>;  // descriptors stay open until exit
  return *held;
}

}  // namespace

InstanceLockResult AcquireInstanceLockIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || !NameAllowed(name)) return InstanceLockResult::kUnavailable;
  const std::string path = folder + "/" + name + ".lock";
  std::lock_guard lock(g_mutex);
  if (auto it = Held().find(path); it != Held().end() && it->second.owner == getpid()) return InstanceLockResult::kAcquired;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kUnavailable;
  }
  Held()[path] = HeldLock{fd, getpid()};
  return InstanceLockResult::kAcquired;
}

InstanceLockResult AcquireInstanceLock(const std::string& name) {
  return AcquireInstanceLockIn(IpcRuntimeDir(), name);
}

}  // namespace quenor
