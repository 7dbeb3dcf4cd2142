// Atomic replacement of user files and folder creation.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace quenor {
namespace {

// Replaces a file by writing a temporary one beside it and renaming that over the target, so
// readers find either the old content or the new, never a part. Both public writers go through
// WriteAtomic, where a failure up to the rename removes the temporary file and leaves the target
// as it was. WriteAll loops because one write may take only some of the bytes or be interrupted by
// a signal.
bool WriteAll(int fd, const char* p, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::atomic<int> g_fail_next{0};

// The process's umask, read without changing it (umask() itself would briefly change it for
// every thread).
mode_t ProcessUmask() {
  // Read once and kept, so a later change of the umask is not seen. Without a readable Umask line,
  // 022 is used.
  static const mode_t mask = [] {
    mode_t m = 022;
    if (FILE* fp = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, fp)) {
        unsigned v = 0;
        if (std::sscanf(line, "Umask: %o", &v) == 1) {
          m = static_cast<mode_t>(v & 0777);
          break;
        }
      }
      std::fclose(fp);
    }
    return m;
  }();
  return mask;
}

}  // namespace

void SyncHostDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: callers are not told when the folder cannot be synced.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

namespace {

bool WriteAtomic(const std::string& host_path, std::string_view bytes, const unsigned long long* write_time,
                 bool sync_dir) {
  if (host_path.empty()) return false;
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host_path.substr(0, slash));
  // The same folder means the same file system, which rename requires.
  std::string tmpl = host_path + ".XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  // Keep the permissions a plain fopen would have given (mkstemp makes 0600).
  struct stat old {};
  fchmod(fd, stat(host_path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~ProcessUmask()));
  // The data must reach the disk before the rename, or a crash could leave the new name with
  // incomplete content.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (ok && write_time) {
    // Windows file time to the Unix epoch (11,644,473,600 seconds apart).
    constexpr unsigned long long kEpochDelta = 116444736000000000ull;
    // Times before 1970 become 0.
    const unsigned long long t = *write_time > kEpochDelta ? *write_time - kEpochDelta : 0;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(t / 10000000ull);
    // Units are 100 ns: 15,000,000 gives 1 s and 500,000,000 ns.
    times[1].tv_nsec = static_cast<long>(t % 10000000ull * 100);
    ok = futimens(fd, times) == 0;
  }
  // close comes first in the test so that the descriptor is released after an earlier failure too.
  ok = close(fd) == 0 && ok;
  // A forced failure comes after the full write, so it also runs the cleanup of the temporary
  // file.
  if (ok && g_fail_next.load() > 0 && g_fail_next.fetch_sub(1) > 0) ok = false;
  if (ok) ok = rename(tmpl.c_str(), host_path.c_str()) == 0;
  if (!ok) {
    unlink(tmpl.c_str());
    return false;
  }
  if (sync_dir) SyncHostDir(dir);
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& host_path, std::string_view bytes, bool sync_dir) {
  return WriteAtomic(host_path, bytes, nullptr, sync_dir);
}

bool WriteFileAtomicWithTime(const std::string& host_path, std::string_view bytes, unsigned long long write_time,
                             bool sync_dir) {
  return WriteAtomic(host_path, bytes, &write_time, sync_dir);
}

void FailNextAtomicWritesForTests(int count) { g_fail_next.store(count); }

bool MakeHostDirs(const std::string& host_dir) {
  if (host_dir.empty()) return false;
  struct stat st {};
  if (stat(host_dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = host_dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeHostDirs(host_dir.substr(0, slash))) return false;
  // Parents are made first by the recursion. EEXIST counts as success because another process may
  // create the folder after the stat.
  return mkdir(host_dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace quenor
