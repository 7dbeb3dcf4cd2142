// Engine paths (Windows form, CP932, "\" or "/" separators) resolved to host paths, with an
// engine-owned current folder and cached case-insensitive directory listings. Nothing calls chdir.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenor {

// The engine's current folder as an absolute host path (UTF-8). Starts as the process's
// working directory; SetEngineCurrentDir changes only the engine's idea of it.
const std::string& GetEngineCurrentDir();
void SetEngineCurrentDir(const std::string& host_dir);

// Splits an engine path on "\" and "/", never on a trail byte (ソ = 0x83 0x5C stays whole).
// Empty components and "." are dropped.
std::vector<std::string> SplitEnginePath(std::string_view engine_path);

// True for "C:\..." drive paths and for paths starting with a separator (host-absolute).
bool IsAbsoluteEnginePath(std::string_view engine_path);

// Resolves an existing file or folder: each component is matched case-insensitively (CP932
// folding) against the cached listing of its folder. Relative paths are taken against
// `base_host_dir` (default: the engine current folder). ".." that would climb above the base
// folder is not found. A drive prefix ("C:") is dropped and the rest taken from "/".
std::optional<std::string> ResolveHostPath(std::string_view engine_path, const std::string& base_host_dir);
std::optional<std::string> ResolveHostPath(std::string_view engine_path);

// Host path for creating or replacing a file: the folders are resolved as above, the last
// component is matched case-insensitively when it exists and used as given (UTF-8) otherwise.
std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path, const std::string& base_host_dir);
std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path);

// Entries of a host folder (names as CP932 bytes) in a stable order: sorted by their
// case-folded CP932 bytes, then by their raw bytes. Served from the cache.
std::vector<std::string> ListHostDir(const std::string& host_dir);

// Drops cached listings (all, or one folder); call before a retry or after creating files.
void RefreshHostDirCache();
void RefreshHostDirCache(const std::string& host_dir);

}  // namespace quenor
