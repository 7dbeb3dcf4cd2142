// Default bridges for the dispatcher's settings: the game's registry values, and the engine's
// current folder as save root until the shell names the real one.
#include "vm/sys_settings.h"

#include "files/accessors.h"
#include "files/settings.h"
#include "platform/hostpath.h"

namespace quenor {
namespace {

// Settings and the save root are reached through g_hooks, a table that starts as kDefaults and can
// be overridden entry by entry. The default read and write both use the global and local registry
// stores, fetched anew on each call.
i32 StoreRead(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void StoreWrite(const char* name, i32 value) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, value); }
std::string CurrentDirRoot() { return std::string(); }

constexpr TVmSettingsHooks kDefaults = {StoreRead, StoreWrite, CurrentDirRoot};
// No entry is ever null: the defaults fill all three and the setter skips null ones, so the calls
// below go through without a check.
TVmSettingsHooks g_hooks = kDefaults;

}  // namespace

void SetVmSettingsHooks(const TVmSettingsHooks& hooks) {
  if (hooks.read_setting_int) g_hooks.read_setting_int = hooks.read_setting_int;
  if (hooks.write_setting_int) g_hooks.write_setting_int = hooks.write_setting_int;
  if (hooks.get_save_root) g_hooks.get_save_root = hooks.get_save_root;
}
void ResetVmSettingsHooks() { g_hooks = kDefaults; }

i32 ReadVmSettingInt(const char* name, i32 def) { return g_hooks.read_setting_int(name, def); }
void WriteVmSettingInt(const char* name, i32 value) { g_hooks.write_setting_int(name, value); }

std::string VmSaveRootDir() {
  std::string root = g_hooks.get_save_root();
  // The engine's folder is asked for on every call, so a later change of it is followed.
  return root.empty() ? GetEngineCurrentDir() : root;
}

std::string VmSaveRootPath(const std::string& engine_relative) {
  const std::string root = VmSaveRootDir();
  if (auto p = ResolveHostPathForWrite(engine_relative, root)) return *p;
  // An empty result means the path could not be resolved.
  return std::string();
}

}  // namespace quenor
