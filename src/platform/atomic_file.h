// Files written for the user: replaced atomically (temporary file in the same folder, fsync, rename).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quenor {

// Writes `bytes` to a temporary file beside `host_path`, fsyncs it and renames it over
// `host_path`. With `sync_dir` the folder is fsynced too, so the rename itself survives a crash.
// On failure the old file is left as it was and the temporary file is removed.
bool WriteFileAtomic(const std::string& host_path, std::string_view bytes, bool sync_dir = false);

// The same, the new file getting `write_time` (Windows file time, 100 ns units since 1601) as
// its last-write time before it is renamed into place.
bool WriteFileAtomicWithTime(const std::string& host_path, std::string_view bytes, unsigned long long write_time,
                             bool sync_dir = false);

// fsyncs a host folder, so that renames and removals in it survive a crash. Best effort.
void SyncHostDir(const std::string& host_dir);

// Tests: the next `count` calls of WriteFileAtomic fail after writing the temporary file, as a
// full disk would, so callers' handling of a failed save can be checked.
void FailNextAtomicWritesForTests(int count);

// Creates a host folder and its missing parents (mode 0700 for new ones). True when it exists.
bool MakeHostDirs(const std::string& host_dir);

}  // namespace quenor
