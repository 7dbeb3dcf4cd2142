// Settings the dispatcher's own services read and write (registry values, the save root),
// reached through one replaceable set of functions so that the shell can point them at the
// user-settings store and tests can answer them.
#pragma once
#include <string>

#include "platform/types.h"

namespace quenor {

struct TVmSettingsHooks {
  // Registry values (text store), with their defaults.
  i32 (*read_setting_int)(const char* name, i32 def) = nullptr;
  void (*write_setting_int)(const char* name, i32 value) = nullptr;
  // The save root as a host folder (UTF-8); "" means the engine's current folder.
  std::string (*get_save_root)() = nullptr;
};
// Non-null entries replace the current ones.
void SetVmSettingsHooks(const TVmSettingsHooks& hooks);
void ResetVmSettingsHooks();

i32 ReadVmSettingInt(const char* name, i32 def);
void WriteVmSettingInt(const char* name, i32 value);
// Host path of a file under the save root ("\" and "/" both separate; folders are resolved
// case-insensitively when they exist). For writing, the last component is used as given.
std::string VmSaveRootPath(const std::string& engine_relative);
// The save root folder itself (host path).
std::string VmSaveRootDir();

}  // namespace quenor
