// Archive sets (.arc files of three versions and folder trees) and open-by-name for every data file.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

constexpr size_t kArcHeaderSize = 28;
constexpr size_t kArcPairSizeV1 = 8;     // {u32 key, u32 offset}
constexpr size_t kArcEntrySizeV2 = 12;   // {u32 key, u32 offset, u32 size}
constexpr size_t kArcEntrySizeV3 = 16;   // {u32 key lo, u32 key hi, u32 offset, u32 size}
constexpr size_t kMaxEngineName = 259;   // longest name (and path) the lookups accept

// The 28-byte header of an .arc file.
struct TArcHeader {
  char magic[16] = {};
  u32 count = 0;
  u32 reserved1 = 0;
  u32 reserved2 = 0;
};

struct TArcEntry32 {
  u32 key = 0;
  u32 offset = 0;
  u32 size = 0;
};

struct TArcEntry64 {
  u32 key_lo = 0;
  u32 key_hi = 0;
  u32 offset = 0;
  u32 size = 0;
  u64 Key() const { return (static_cast<u64>(key_hi) << 32) | key_lo; }
};

// One file of a folder set: its key, its name as listed (CP932) and the absolute host path of
// the folder that holds it (shared by every entry of that folder).
struct TFolderEntry {
  u32 key_lo = 0;
  u32 key_hi = 0;
  std::string file_name;
  std::shared_ptr<const std::string> directory;
  u64 Key() const { return (static_cast<u64>(key_hi) << 32) | key_lo; }
};

enum : i32 { kSetFolder = 0, kSetArc32 = 1, kSetArc64 = 2 };

// One opened set. Records live until the process ends, in opening order.
struct TArchiveSet {
  std::string path;  // absolute host path of the .arc file, or of the folder with a trailing "/"
  std::string name;  // set name as given to OpenArchiveSet (CP932)
  TArcHeader header;
  std::vector<TArcEntry32> crc32_entries;
  std::vector<TArcEntry64> crc64_entries;
  std::vector<TFolderEntry> folder_entries;
  bool has_table = false;  // false once cleared: lookups pass over the set
  i32 audio_only = 0;
  i32 kind = kSetFolder;
  TArchiveSet* next = nullptr;
  TArchiveSet* prev = nullptr;
};

// Result of reading an archive image (header + table) from bytes.
struct ArcTable {
  TArcHeader header;
  i32 kind = kSetArc32;
  std::vector<TArcEntry32> entries32;  // V1 (sizes from the next offset) and V2
  std::vector<TArcEntry64> entries64;  // V3
  u64 data_end = 0;
};

// Reads the header and table of an archive whose first `size` bytes are `data` and whose whole
// length is `file_size` (>= size). Returns false for every damaged archive: short header or
// table, unknown magic, V2/V3 count 0, a count the file cannot hold, decreasing V1 offsets, or
// a data end that is not exactly the file's end. Never reads outside `data`.
bool ReadArcTable(const u8* data, size_t size, u64 file_size, ArcTable* out);
// Bytes of header + table for this header's version and count, or 0 for an unknown magic.
u64 ArcTableBytes(const u8* header28);

// The file-name part of an engine name: what follows its last "\", "/" or ":" (never a trail
// byte), so a drive and folder part are dropped.
std::string_view FileNamePart(std::string_view name);
// The key text of a name in every set, as the archive builder computes it too: the file-name
// part, lower-cased (CRC-32 of it in V1/V2, CRC-64 in V3 and folder sets).
std::string ArcKeyText(std::string_view name);

// One file of a folder set as its scan meets it.
struct FolderSetFile {
  std::shared_ptr<const std::string> directory;  // absolute host path of the folder holding it
  std::string file_name;                         // CP932, as the folder lists it
  std::string key_text;  // what the set answers to: its folders' bracket texts + name, lower-cased
};
// Walks the tree of a folder set as OpenArchiveSet scans it, calling `visit` for every file
// that joins the set, in scan order: folders in listing order, hidden entries, the skipped
// folders (names ending in ".", "debuginfo", "mdb", "*backup*") and extensions left out, and
// every folder scanned once (by device and inode) however many links lead to it. `set_name`
// is the set's name; bracket texts count from its last component down. The archive packer
// walks trees the same way, so a tree answers the same names packed and unpacked.
void WalkFolderSet(const std::string& host_dir, std::string_view set_name,
                   const std::function<void(const FolderSetFile&)>& visit);
// True for names whose duplicates a folder set takes without asking (".txt"); the first one
// scanned answers.
bool FolderSetTakesDuplicates(std::string_view file_name);

// Sets the base directory (start-up only). `path` is a host path (UTF-8, of any length the host
// takes; a relative one is taken against the engine's current folder) or an engine path (CP932,
// "\" or "/" separated, matched without case like every engine path). An existing folder
// becomes the base; anything else leaves no base (no loose-file step), returns false and says
// why in `why` and on stderr. Longer than 259 bytes is fine: the base is kept as a host path.
bool SetArchiveBaseDir(const char* path, std::string* why = nullptr);
// The base directory as an absolute host path ending in "/", or empty when unset.
std::string GetArchiveBaseDir();

// Opens (or reopens) the set `name`: -1 nothing found, 0 folder set, 1 V1/V2, 2 V3.
// A damaged archive shows "ファイル[%s]が破損しています。再インストールしてください" and exits -1.
int OpenArchiveSet(const char* name, int audio_only);
// Empties the first set of that name (it stays in the list); returns it or null.
TArchiveSet* ClearArchiveSet(const char* name);

// Opens `name` positioned at its first byte; never null: a missing name shows
// "Ffopen : ファイル[%s]の読み込みで失敗しました" until Retry finds it or Cancel ends the program.
FILE* Ffopen(const char* name, const char* mode);
// One lookup of Ffopen: the positioned stream or null.
FILE* OpenByName(const char* name, const char* mode);
// 1/true when the name is found (no box).
bool FileExists(const char* name);
// The physical file holding the name's data (the loose file, the folder-set file or the .arc
// file) in the engine's form, as scripts and boxes are given paths: its absolute path spelled in
// CP932 with "/" separators (a form the engine's own path lookups take back). Empty when not
// found, and also when a folder on the way has a name CP932 cannot spell.
std::string GetContainerPath(const char* name);
// The same file as a host path (UTF-8, any length), for opening it: empty only when not found.
std::string GetContainerHostPath(const char* name);
// Size of the name's data (entry size inside an archive), 0 when not found.
u32 GetFileSizeByName(const char* name);
// Last-write time of a loose or folder-set file in Windows file-time units, 0 when not found
// or inside an archive.
u64 GetFileWriteTime(const char* name);

// The archive lock (re-entrant). Every query runs under it, and so does the installing of a
// loaded set; the file itself is read and a folder scanned without it (a scan pumps messages
// and may ask about duplicates, and a damaged archive ends the program).
void LockArchives();
void UnlockArchives();

// The first set in opening order (walk with ->next), under the lock.
TArchiveSet* GetArchiveSetList();

// Called after each scanned file of a folder set, outside the archive lock; the main window
// module installs its pending-message pump here.
using ArchiveScanPump = void (*)();
void SetArchiveScanPump(ArchiveScanPump pump);

// For tests: forgets every set and the base directory.
void ResetArchiveSetsForTests();

}  // namespace quenor
