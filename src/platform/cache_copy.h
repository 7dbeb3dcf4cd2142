// Copies of archive files kept in a development cache folder: copying with the last-write time
// kept, removal, and the facts about the folders that decide whether a cache is used.
#pragma once
#include <string>

namespace quenor {

// Copies src over dst through a temporary file renamed into place, then gives the copy the
// source's last-write time (so a later "is the source newer" test means what it says). False
// when either side fails; dst is then left as it was.
bool CopyFileKeepingTime(const std::string& src, const std::string& dst);
// Removes a file; true when it is gone.
bool RemoveHostFile(const std::string& path);
// True when both paths lie on the same file system (device).
bool OnSameDevice(const std::string& a, const std::string& b);
// True when the folder lies on read-only optical media (an ISO 9660 or UDF file system), the
// case in which archive copies on a hard disk are worth keeping.
bool IsOnOpticalMedia(const std::string& folder);

}  // namespace quenor
