// Writer of .arc archives (versions 1, 2 and 3) for tests and the demo game.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor::arcpack {

struct PackFile {
  std::string name;  // file name with extension, CP932; any folder part is dropped for the key
  std::string data;
  // The text the entry answers to when it is not the name's own key text: a file of a folder
  // tree answers to its folders' bracket texts + its name, lower-cased.
  std::string key_text = {};
};

// Options for building damaged or unusual archives in tests.
struct PackOptions {
  bool sort = true;  // tables in ascending key order (the reader's binary search needs it)
};

// Key of a name as the engine computes it: lower-cased file-name part, CRC-32 or CRC-64.
u32 ArcKey32(const std::string& name);
u64 ArcKey64(const std::string& name);
// The key text an entry is stored under: `key_text` when set, else the name's own.
std::string KeyTextOf(const PackFile& f);

// The whole archive as bytes. Data follows the table in table order (V1 must: its sizes come
// from the next offset). False (with `error`) for duplicate keys or data beyond 4 GiB.
bool BuildArchive(int version, const std::vector<PackFile>& files, std::string* out,
                  std::string* error = nullptr, const PackOptions& options = {});

// The files of `folder` as the engine would read it as a folder set named after the folder:
// the same walk, skip rules and keys (bracket texts of the folders included), in scan order.
// Two ".txt" files of one key keep the first scanned, as the folder set does (noted in
// `notes`); two other files of one key are an error, as the folder set asks about them.
bool CollectFolder(const std::string& folder, std::vector<PackFile>* out, std::string* error,
                   std::vector<std::string>* notes = nullptr);

// Writes bytes to `path` through a temporary file in the same folder, fsync and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace quenor::arcpack
