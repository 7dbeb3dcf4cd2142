// Temporary bodies.
#include "files/settings.h"
namespace quenor {
int ReadRegistryString(RegRoot root, const char* sub_key, const char* name, const char* def,
                       char* buffer, size_t size) { return {}; }
int WriteRegistryString(RegRoot root, const char* sub_key, const char* name, const char* text,
                        bool flush) { return {}; }
int ReadSettingString(const char* global, const char* local, const char* name, const char* def,
                      char* buffer, size_t size) { return {}; }
std::string ReadSettingString(const char* global, const char* local, const char* name, const char* def) { return {}; }
int WriteSettingString(const char* global, const char* local, const char* name, const char* text) { return {}; }
int WriteSettingStringFlushed(const char* global, const char* local, const char* name, const char* text) { return {}; }
int WriteSettingInt(const char* global, const char* local, const char* name, int value) { return {}; }
int ReadSettingInt(const char* global, const char* local, const char* name, int def) { return {}; }
int ReadMachineSettingString(const char* global, const char* local, const char* name,
                             const char* def, char* buffer, size_t size) { return {}; }
int DeleteKeyTree(RegRoot root, const char* parent, const char* sub_key) { return {}; }
int DeleteSettingsTree(const char* global, const char* local) { return {}; }
int DeleteMachineSettingsTree(const char* global, const char* local) { return {}; }
}
