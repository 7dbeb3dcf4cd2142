// Facts about the machine and the user's session: XDG user folders, free memory, processors.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

// The XDG user folder `key` ("DOCUMENTS", "DESKTOP", "MUSIC", "PICTURES", "VIDEOS",
// "DOWNLOAD"...) from user-dirs.dirs in $XDG_CONFIG_HOME (else ~/.config), with "$HOME"
// expanded; $HOME itself when the file or the key is missing (as xdg-user-dir answers).
// UTF-8; "" when there is no home folder at all.
std::string XdgUserDir(std::string_view key);
// The same lookup over a given file text and home folder (what XdgUserDir reads).
std::string XdgUserDirFromText(std::string_view dirs_text, std::string_view key, std::string_view home);

// $HOME ("" when unset).
std::string HomeFolder();
// $XDG_CONFIG_HOME and $XDG_DATA_HOME with their defaults under $HOME.
std::string XdgConfigHome();
std::string XdgDataHome();

// Available memory in bytes from the text of /proc/meminfo (MemAvailable, else MemFree);
// false when neither is there.
bool ParseMemAvailable(std::string_view meminfo_text, u64* bytes);
// Reads /proc/meminfo (or the file set for tests).
bool ReadMemAvailable(u64* bytes);
// For tests: the file ReadMemAvailable reads in place of /proc/meminfo (empty: back to it).
void SetMeminfoPathForTests(const std::string& path);
// Free memory as the 32-bit figure the engine sizes its caches by: a figure that does not fit
// (4 GiB - 1 and above) is reported as 1 GiB.
u32 ClampFreeMemory(u64 bytes);

// Processors this process may run on (its affinity mask), at least 1.
int AffinityProcessorCount();

}  // namespace quenor
