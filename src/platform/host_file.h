// Facts about a host file or folder: kind, size and last-write time (without opening it).
#pragma once
#include <string>

#include "platform/types.h"

namespace quenor {

struct HostFileInfo {
  bool is_dir = false;
  bool is_regular = false;
  u64 size = 0;
  u64 write_time = 0;  // Windows file time: 100 ns units since 1601-01-01
  u64 device = 0;      // with `inode`, names the file or folder whatever path reached it
  u64 inode = 0;
};

// False when the path does not exist (symbolic links are followed).
bool StatHostPath(const std::string& host_path, HostFileInfo* out);

// Seconds and nanoseconds since 1970 as a Windows file time (0 before 1601).
u64 UnixTimeToFileTime(i64 seconds, i64 nanoseconds);

}  // namespace quenor
