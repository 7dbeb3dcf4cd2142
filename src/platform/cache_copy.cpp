// Archive cache copies: the copy keeps its source's time, and the device and media tests.
#include "platform/cache_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quenor {

// Copies a file in blocks of up to 64 KiB into `dst` + ".part", stamps it with the source's times
// and renames it over `dst`, so `dst` is replaced only by a complete copy. A failure on the way
// clears `ok`, and the temporary file is then unlinked. The remaining functions are independent
// queries and a removal, and they share no state.
bool CopyFileKeepingTime(const std::string& src, const std::string& dst) {
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  const std::string tmp = dst + ".part";
  const int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // The times are set after the last write, which would otherwise move the modification time to
  // now, and before the rename.
  ok = ok && fsync(out) == 0 && futimens(out, times) == 0;
  ok = (close(out) == 0) && ok;
  close(in);
  if (ok) ok = std::rename(tmp.c_str(), dst.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// A file that was already missing counts as removed: unlink fails, but so does access.
bool RemoveHostFile(const std::string& path) { return unlink(path.c_str()) == 0 || access(path.c_str(), F_OK) != 0; }

bool OnSameDevice(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool IsOnOpticalMedia(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return false;
  constexpr long kIso9660 = 0x9660;
  constexpr long kUdf = 0x15013346;
  return fs.f_type == kIso9660 || fs.f_type == kUdf;
}

}  // namespace quenor
