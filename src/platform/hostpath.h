// Engine paths (Windows form, CP932, "\" or "/" separators) resolved to host paths, with an
// engine-owned current folder and cached case-insensitive directory listings. Nothing calls chdir.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenor {

// Longest host path the system calls take, in bytes (PATH_MAX less its NUL).
constexpr size_t kMaxHostPathBytes = 4095;

// The engine's current folder as an absolute host path (UTF-8, no trailing "/"). Starts as
// the process's working directory; SetEngineCurrentDir changes only the engine's idea of it
// (a relative folder is taken against the current one). Both may be called from any thread:
// the stream thread resolves names while the main thread moves the folder.
std::string GetEngineCurrentDir();
void SetEngineCurrentDir(const std::string& host_dir);

// Splits an engine path on "\" and "/", never on a trail byte (ソ = 0x83 0x5C stays whole).
// Empty components and "." are dropped.
std::vector<std::string> SplitEnginePath(std::string_view engine_path);

// True for "C:\..." drive paths and for paths starting with a separator (host-absolute).
bool IsAbsoluteEnginePath(std::string_view engine_path);

// Resolves an existing file or folder: each component is matched case-insensitively (CP932
// folding) against the cached listing of its folder; a name spelled exactly as on disk wins
// over other spellings. Relative paths are taken against `base_host_dir` (default: the engine
// current folder; a relative base is taken against it). ".." that would climb above the base
// folder is not found. A drive prefix ("C:") is dropped and the rest taken from "/". A path
// stops at a NUL; a name that cannot exist on the host (over 255 bytes, not convertible) is
// not found. An empty path is not found; "." gives the base folder itself.
std::optional<std::string> ResolveHostPath(std::string_view engine_path, const std::string& base_host_dir);
std::optional<std::string> ResolveHostPath(std::string_view engine_path);

// Host path for creating or replacing a file: the folders are resolved as above, the last
// component is matched case-insensitively when it exists and used as given (UTF-8) otherwise.
// Nothing when the last component is ".." or cannot be a host name.
std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path, const std::string& base_host_dir);
std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path);

// One entry of a host folder: the engine's name for it (CP932), the host's name (the bytes
// on disk, normally UTF-8) and whether it is a folder (links followed).
struct HostDirEntry {
  std::string name;
  std::string host_name;
  bool is_dir = false;
};

// Entries of a host folder in a stable order, the order the Windows file system lists them
// in: by their characters upper-cased, compared as UTF-16 code units, then by their CP932
// bytes. "." and ".." are left out, and so are names the engine cannot spell: characters
// outside CP932, bytes that are neither UTF-8 nor CP932, or a character that converts to a
// separator. A host name in raw CP932 bytes (not UTF-8) is taken as the CP932 name.
// Served from the cache, which is read again when the folder's stamp changed.
std::vector<HostDirEntry> ListHostDirEntries(const std::string& host_dir);
// The same, names only.
std::vector<std::string> ListHostDir(const std::string& host_dir);

// `host_path` made absolute against the engine current folder, with "." components and repeated
// or trailing "/" dropped ("..", symbolic links and case are left as they are).
std::string AbsoluteHostPath(const std::string& host_path);

// The engine's spelling of a host path (made absolute as above): every component spelled as
// the listings spell it (UTF-8 names converted to CP932 exactly, names already in raw CP932
// bytes kept), joined with "/". Nothing when a component cannot be spelled in CP932.
std::optional<std::string> EnginePathOfHost(const std::string& host_path);

// Drops cached listings (all, or one folder); call before a retry or after creating files.
void RefreshHostDirCache();
void RefreshHostDirCache(const std::string& host_dir);

}  // namespace quenor
