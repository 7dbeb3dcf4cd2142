// Registry-shaped helpers over the settings store: string values, integers as decimal text, tree deletion.
#include "files/settings.h"

#include <cstring>

#include "platform/crt.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Resolves string and integer settings to a store root plus a key path, then reads, writes or
// deletes there. The public functions only translate their arguments: one group takes a root and a
// path, the other takes two names placed under "Software". Reads then meet in ReadString, writes
// in Write and deletions in DeleteTree, so limits and failure rules live in one place. No state is
// kept here between calls, and null names in a path become empty strings.
SettingsRoot StoreRoot(RegRoot r) { return r == RegRoot::kLocalMachine ? SettingsRoot::kMachine : SettingsRoot::kUser; }

SettingsKey KeyOf(const char* sub_key) { return SplitEnginePath(sub_key ? sub_key : ""); }

SettingsKey SettingsKeyOf(const char* global, const char* local) {
  return {"Software", global ? global : "", local ? local : ""};
}

// The limit is size - 1 so that the NUL has a place: a size of 8 takes at most 7 bytes of text,
// and a size of 1 gives an empty string.
void CopyCut(char* buffer, size_t size, std::string_view text) {
  if (!buffer || size == 0) return;
  size_t n = SjisCutLength(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// The string value when it exists, fits the 512-byte read and is a string value.
bool ReadString(SettingsRoot root, const SettingsKey& key, const char* name, std::string* out) {
  SettingsValue v;
  if (!name || !SettingsReadValue(root, key, name, &v) || !v.is_string) return false;
  // The longest accepted value is 511 bytes. The length is tested before the cut at the first NUL,
  // so a 600-byte value is refused even if its text ends early. On refusal *out is left untouched.
  if (v.data.size() + 1 > kRegValueMax) return false;
  size_t nul = v.data.find('\0');
  if (nul != std::string::npos) v.data.resize(nul);
  *out = std::move(v.data);
  return true;
}

int ReadInto(SettingsRoot root, const SettingsKey& key, const char* name, const char* def,
             char* buffer, size_t size) {
  // The default goes in first, so the buffer is already valid when the read fails. A value cut to
  // fit still counts as read and returns 0.
  CopyCut(buffer, size, def ? def : "");
  std::string v;
  if (!ReadString(root, key, name, &v)) return -1;
  CopyCut(buffer, size, v);
  return 0;
}

int Write(SettingsRoot root, const SettingsKey& key, const char* name, const char* text, bool flush) {
  if (!name) return -1;
  SettingsValue v;
  // Null text is written as an empty string; it does not remove the value.
  v.data = text ? text : "";
  return SettingsWriteValue(root, key, name, v, flush) ? 0 : -1;
}

// Works depth first, so each key is deleted after its sub-keys. The first failure stops the walk
// and branches already deleted stay deleted. A missing key also gives false.
bool DeleteTree(SettingsRoot root, const SettingsKey& key) {
  std::vector<std::string> subs;
  if (!SettingsKeyExists(root, key) || !SettingsListSubKeys(root, key, &subs)) return false;
  for (const std::string& s : subs) {
    SettingsKey child = key;
    child.push_back(s);
    if (!DeleteTree(root, child)) return false;
  }
  return SettingsDeleteKey(root, key);
}

int DeleteSettingsTreeIn(SettingsRoot root, const char* global, const char* local) {
  SettingsKey g{"Software", global ? global : ""};
  if (!SettingsKeyExists(root, g)) return -1;
  SettingsKey l = g;
  l.push_back(local ? local : "");
  // A missing local key counts as success, while a missing global key has already returned -1
  // above.
  bool ok = !SettingsKeyExists(root, l) || DeleteTree(root, l);
  std::vector<std::string> subs;
  // The global key goes only when it has neither sub-keys nor values, as other local names may
  // still use it. The outcome of this step does not change the result.
  if (SettingsListSubKeys(root, g, &subs) && subs.empty() && SettingsValueCount(root, g) == 0)
    SettingsDeleteKey(root, g);
  // Success only when the local tree is really gone.
  return ok ? 0 : -1;
}

}  // namespace

int ReadRegistryString(RegRoot root, const char* sub_key, const char* name, const char* def,
                       char* buffer, size_t size) {
  return ReadInto(StoreRoot(root), KeyOf(sub_key), name, def, buffer, size);
}

int WriteRegistryString(RegRoot root, const char* sub_key, const char* name, const char* text, bool flush) {
  return Write(StoreRoot(root), KeyOf(sub_key), name, text, flush);
}

int ReadSettingString(const char* global, const char* local, const char* name, const char* def,
                      char* buffer, size_t size) {
  return ReadInto(SettingsRoot::kUser, SettingsKeyOf(global, local), name, def, buffer, size);
}

std::string ReadSettingString(const char* global, const char* local, const char* name, const char* def) {
  std::string v;
  // No buffer size applies here, so the value comes back whole, up to the limit in ReadString.
  if (ReadString(SettingsRoot::kUser, SettingsKeyOf(global, local), name, &v)) return v;
  return def ? def : "";
}

int WriteSettingString(const char* global, const char* local, const char* name, const char* text) {
  return Write(SettingsRoot::kUser, SettingsKeyOf(global, local), name, text, false);
}

int WriteSettingStringFlushed(const char* global, const char* local, const char* name, const char* text) {
  return Write(SettingsRoot::kUser, SettingsKeyOf(global, local), name, text, true);
}

int WriteSettingInt(const char* global, const char* local, const char* name, int value) {
  std::string text = std::to_string(value);
  return WriteSettingString(global, local, name, text.c_str());
}

// The default covers only a value that ReadString refuses. Text that is present but not a number
// still goes to the parser.
int ReadSettingInt(const char* global, const char* local, const char* name, int def) {
  std::string v;
  if (!ReadString(SettingsRoot::kUser, SettingsKeyOf(global, local), name, &v)) return def;
  return ParseIntLikeAtoi(v.c_str());
}

int ReadMachineSettingString(const char* global, const char* local, const char* name,
                             const char* def, char* buffer, size_t size) {
  return ReadInto(SettingsRoot::kMachine, SettingsKeyOf(global, local), name, def, buffer, size);
}

int DeleteKeyTree(RegRoot root, const char* parent, const char* sub_key) {
  SettingsKey key = KeyOf(parent);
  SettingsKey sub = KeyOf(sub_key);
  // The sub-key must name something below "Software": the store's root is the user's config
  // folder, shared with other programs and the other games, and is never deleted.
  if (sub.empty()) return 0;
  // Joins both paths: parent "Software\A" with sub-key "B\C" deletes C and its contents, and
  // leaves A and B in place.
  for (std::string& s : sub) key.push_back(std::move(s));
  // An empty parent with the sub-key "software" passes the test above, so the joined path is
  // checked again, ignoring case.
  if (key.size() == 1 && SjisCompareNoCase(key[0], "Software") == 0) return 0;
  return DeleteTree(StoreRoot(root), key) ? 1 : 0;
}

int DeleteSettingsTree(const char* global, const char* local) {
  return DeleteSettingsTreeIn(SettingsRoot::kUser, global, local);
}

int DeleteMachineSettingsTree(const char* global, const char* local) {
  return DeleteSettingsTreeIn(SettingsRoot::kMachine, global, local);
}

}  // namespace quenor
