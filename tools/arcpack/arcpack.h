// Writer of .arc archives (versions 1, 2 and 3) for tests and the demo game.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor::arcpack {

struct PackFile {
  std::string name;  // file name with extension, CP932; any folder part is dropped for the key
  std::string data;
};

// Options for building damaged or unusual archives in tests.
struct PackOptions {
  bool sort = true;  // tables in ascending key order (the reader's binary search needs it)
};

// Key of a name as the engine computes it: lower-cased file-name part, CRC-32 or CRC-64.
u32 ArcKey32(const std::string& name);
u64 ArcKey64(const std::string& name);

// The whole archive as bytes. Data follows the table in table order (V1 must: its sizes come
// from the next offset). False (with `error`) for duplicate keys or data beyond 4 GiB.
bool BuildArchive(int version, const std::vector<PackFile>& files, std::string* out,
                  std::string* error = nullptr, const PackOptions& options = {});

// Every regular file below `folder` (hidden entries skipped), named by its file name in CP932.
bool CollectFolder(const std::string& folder, std::vector<PackFile>* out, std::string* error);

// Writes bytes to `path` through a temporary file in the same folder, fsync and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace quenor::arcpack
