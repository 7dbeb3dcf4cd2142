// Temporary bodies.
#include "platform/settings_store.h"
namespace quenor {
bool SettingsKeyExists(SettingsRoot root, const SettingsKey& key) { return false; }
bool SettingsReadValue(SettingsRoot root, const SettingsKey& key, std::string_view name, SettingsValue* out) { return false; }
bool SettingsWriteValue(SettingsRoot root, const SettingsKey& key, std::string_view name,
                        const SettingsValue& value, bool flush) { return false; }
bool SettingsListSubKeys(SettingsRoot root, const SettingsKey& key, std::vector<std::string>* out) { return false; }
size_t SettingsValueCount(SettingsRoot root, const SettingsKey& key) { return {}; }
bool SettingsDeleteKey(SettingsRoot root, const SettingsKey& key) { return false; }
std::string SettingsFilePath(SettingsRoot root, const SettingsKey& key) { return {}; }
std::string EscapeSettingsText(std::string_view raw, bool is_name) { return {}; }
std::string UnescapeSettingsText(std::string_view text) { return {}; }
void SetSettingsRootsForTests(const std::string& user_root, const std::string& machine_root) {}
}
