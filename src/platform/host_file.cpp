// stat() for the files layer: kind, size and write time of a host path.
#include "platform/host_file.h"

#include <sys/stat.h>

namespace quenor {

u64 UnixTimeToFileTime(i64 seconds, i64 nanoseconds) {
  constexpr i64 kEpochDelta = 11644473600;  // seconds from 1601-01-01 to 1970-01-01
  i64 s = seconds + kEpochDelta;
  if (s < 0) return 0;
  return static_cast<u64>(s) * 10000000ull + static_cast<u64>(nanoseconds / 100);
}

bool StatHostPath(const std::string& host_path, HostFileInfo* out) {
  struct stat st;
  if (host_path.empty() || stat(host_path.c_str(), &st) != 0) return false;
  out->is_dir = S_ISDIR(st.st_mode);
  out->is_regular = S_ISREG(st.st_mode);
  out->size = static_cast<u64>(st.st_size);
  out->write_time = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out->device = static_cast<u64>(st.st_dev);
  out->inode = static_cast<u64>(st.st_ino);
  return true;
}

}  // namespace quenor
