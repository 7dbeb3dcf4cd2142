// Shared pieces of the archive module: loading a set from disk and the name keys of lookups.
#pragma once
#include <string>
#include <vector>

#include "files/archive.h"

namespace quenor {

constexpr int kLoadDamaged = -2;

// A set as read from disk, before it joins the list.
struct LoadedSet {
  std::string path;
  i32 kind = kSetFolder;
  TArcHeader header;
  std::vector<TArcEntry32> entries32;
  std::vector<TArcEntry64> entries64;
  std::vector<TFolderEntry> folder;
};

// Tries base + name + ".arc" (when `base` is given), then name + ".arc" in the engine's
// current folder, then the folder base + name or name. Returns the set's kind, -1 when
// nothing was found (or a folder held no file) and kLoadDamaged for a damaged archive.
int LoadSetFromDisk(const char* name, const std::string* base, LoadedSet* out);

// Key text of a folder-set file: the texts of every "[...]" pair of `dir_path` (CP932, "\"
// separated) in order, then the file name, lower-cased. An unclosed "[" ends the search.
std::string FolderKeyText(std::string_view dir_path, std::string_view file_name);

bool IsArchiveBaseDirSet();

}  // namespace quenor
