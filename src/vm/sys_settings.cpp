// Default bridges for the dispatcher's settings: an in-memory value table and the engine's
// current folder as save root, until the shell installs the real store.
#include "vm/sys_settings.h"

#include <map>

#include "platform/hostpath.h"

namespace quenor {
namespace {

std::map<std::string, i32>& MemoryStore() {
  static std::map<std::string, i32> store;
  return store;
}
i32 MemoryRead(const char* name, i32 def) {
  auto it = MemoryStore().find(name);
  return it == MemoryStore().end() ? def : it->second;
}
void MemoryWrite(const char* name, i32 value) { MemoryStore()[name] = value; }
std::string CurrentDirRoot() { return std::string(); }

constexpr TVmSettingsHooks kDefaults = {MemoryRead, MemoryWrite, CurrentDirRoot};
TVmSettingsHooks g_hooks = kDefaults;

}  // namespace

void SetVmSettingsHooks(const TVmSettingsHooks& hooks) {
  g_hooks = hooks;
  if (!g_hooks.read_setting_int) g_hooks.read_setting_int = MemoryRead;
  if (!g_hooks.write_setting_int) g_hooks.write_setting_int = MemoryWrite;
  if (!g_hooks.get_save_root) g_hooks.get_save_root = CurrentDirRoot;
}
void ResetVmSettingsHooks() {
  g_hooks = kDefaults;
  MemoryStore().clear();
}

i32 ReadVmSettingInt(const char* name, i32 def) { return g_hooks.read_setting_int(name, def); }
void WriteVmSettingInt(const char* name, i32 value) { g_hooks.write_setting_int(name, value); }

std::string VmSaveRootPath(const std::string& engine_relative) {
  std::string root = g_hooks.get_save_root();
  if (root.empty()) root = GetEngineCurrentDir();
  if (auto p = ResolveHostPathForWrite(engine_relative, root)) return *p;
  return std::string();
}

}  // namespace quenor
