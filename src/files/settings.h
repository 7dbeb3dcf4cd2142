// The game's registry values: a per-user settings store (all values text) and a read-only machine store.
#pragma once
#include <cstddef>
#include <string>

namespace quenor {

enum class RegRoot { kCurrentUser, kLocalMachine };

constexpr size_t kRegValueMax = 512;  // a value is read into at most 512 bytes (with its NUL)

// buffer receives `def` (cut to size - 1), then the string value when it exists.
// Returns 0 when read, -1 when the default stands. sub_key uses "\" separators.
int ReadRegistryString(RegRoot root, const char* sub_key, const char* name, const char* def,
                       char* buffer, size_t size);
// Creates the key when needed and writes the text; flush makes it durable at once. 0 or -1.
int WriteRegistryString(RegRoot root, const char* sub_key, const char* name, const char* text,
                        bool flush);

// The same under the current user's key "Software\<global>\<local>".
int ReadSettingString(const char* global, const char* local, const char* name, const char* def,
                      char* buffer, size_t size);
std::string ReadSettingString(const char* global, const char* local, const char* name, const char* def);
int WriteSettingString(const char* global, const char* local, const char* name, const char* text);
int WriteSettingStringFlushed(const char* global, const char* local, const char* name, const char* text);
int WriteSettingInt(const char* global, const char* local, const char* name, int value);
int ReadSettingInt(const char* global, const char* local, const char* name, int def);
// Under the machine key, read only.
int ReadMachineSettingString(const char* global, const char* local, const char* name,
                             const char* def, char* buffer, size_t size);

// Deletes parent\sub_key with everything below it; 1 on success, 0 otherwise.
int DeleteKeyTree(RegRoot root, const char* parent, const char* sub_key);
// Deletes "Software\<global>\<local>" and then "Software\<global>" when it is left empty.
// 0 when the deletion succeeded, -1 otherwise.
int DeleteSettingsTree(const char* global, const char* local);
int DeleteMachineSettingsTree(const char* global, const char* local);

}  // namespace quenor
