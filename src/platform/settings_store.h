// The settings store in place of the registry: one text file of values per key, written atomically.
//
// A key is a list of CP932 components below its root ("Software", "<global>", "<local>").
// Its values live in <root>/<components after "Software">.reg, its sub-keys in the folder of
// the same name. Each line is "name=value" (a string value) or "name:type=value" (a value of
// another type); names and values are CP932 bytes with non-printing bytes and "\" written as
// \xHH, and in names also "=", ":" and "#" (a line starting with "#" is a comment). Key and
// value names match without letter case (CP932 folding) and keep the case first written. The user
// root is $XDG_CONFIG_HOME (else ~/.config); the machine root is the first folder of
// $XDG_CONFIG_DIRS (else /etc/xdg) and is never written.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quenor {

enum class SettingsRoot { kUser, kMachine };

struct SettingsValue {
  std::string data;
  bool is_string = true;
};

using SettingsKey = std::vector<std::string>;

bool SettingsKeyExists(SettingsRoot root, const SettingsKey& key);
// False when the key or value is missing or the file cannot be read.
bool SettingsReadValue(SettingsRoot root, const SettingsKey& key, std::string_view name, SettingsValue* out);
// Creates the key's folders and file when needed and replaces the file atomically (temporary
// file in the same folder, fsync, rename); `flush` also syncs the folder. False on failure and
// always for the machine root.
bool SettingsWriteValue(SettingsRoot root, const SettingsKey& key, std::string_view name,
                        const SettingsValue& value, bool flush);
// Names of the key's sub-keys (sorted), false when the key cannot be listed.
bool SettingsListSubKeys(SettingsRoot root, const SettingsKey& key, std::vector<std::string>* out);
// Number of values of the key (0 when it has none or no values file).
size_t SettingsValueCount(SettingsRoot root, const SettingsKey& key);
// Removes a key that has no sub-keys (its values go with it). False when it has sub-keys,
// does not exist or cannot be removed; always false for the machine root.
bool SettingsDeleteKey(SettingsRoot root, const SettingsKey& key);

// Host path of the key's values file (for messages and tests), empty when unusable.
std::string SettingsFilePath(SettingsRoot root, const SettingsKey& key);

// Escaping of the file's lines (exposed for tests and fuzzing).
std::string EscapeSettingsText(std::string_view raw, bool is_name);
std::string UnescapeSettingsText(std::string_view text);

// For tests: root folders in place of the XDG ones (empty = back to the XDG ones).
void SetSettingsRootsForTests(const std::string& user_root, const std::string& machine_root);

}  // namespace quenor
