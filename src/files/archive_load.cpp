// Loading one archive set from disk: the .arc file with its checks, or a scan of a folder tree.
#include <atomic>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

#include "files/archive_internal.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Loads one set by name into a LoadedSet, preferring an .arc file and scanning a folder tree only
// when no archive could be opened. LoadSetFromDisk drives both ways: LoadArc reads header and
// table and leaves the checks to ReadArcTable, while WalkFolderSet hands files one by one to a
// callback that keys them, asks about duplicates and appends entries. The order of the walk is the
// order of the entries, and lookups take the first match that still exists. The pump pointer is
// atomic, so one thread can set it while another scans.
std::atomic<ArchiveScanPump> g_scan_pump{nullptr};

// The set folder is depth 0, so depths 0 to 48 are scanned; a folder at 49 is left out silently
// with everything below it.
constexpr int kMaxScanDepth = 48;

// A regular file (never a folder: fopen accepts those here) resolved against `base`.
std::optional<std::string> FindRegular(const std::string& engine_path, const std::string& base) {
  std::optional<std::string> p = base.empty() ? ResolveHostPath(engine_path) : ResolveHostPath(engine_path, base);
  HostFileInfo info;
  if (!p || !StatHostPath(*p, &info) || !info.is_regular) return std::nullopt;
  return p;
}

std::optional<std::string> FindDir(const std::string& engine_path, const std::string& base) {
  std::optional<std::string> p = base.empty() ? ResolveHostPath(engine_path) : ResolveHostPath(engine_path, base);
  HostFileInfo info;
  if (!p || !StatHostPath(*p, &info) || !info.is_dir) return std::nullopt;
  return p;
}

// Returns -1 only when the file cannot be opened; every later failure, a short read included,
// stays kLoadDamaged. `out` is written only on success.
int LoadArc(const std::string& host_path, LoadedSet* out) {
  FILE* f = std::fopen(host_path.c_str(), "rb");
  if (!f) return -1;
  int result = kLoadDamaged;
  u8 header[kArcHeaderSize];
  u64 file_size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long end = std::ftell(f);
    // A failed ftell gives -1 and leaves the size 0, which the header test below turns into a
    // damaged archive.
    if (end > 0) file_size = static_cast<u64>(end);
  }
  if (file_size >= kArcHeaderSize && std::fseek(f, 0, SEEK_SET) == 0 &&
      std::fread(header, 1, kArcHeaderSize, f) == kArcHeaderSize) {
    u64 table = ArcTableBytes(header);
    // Bounds the allocation by the real file size. A V2 count of 3 needs 28 + 3 * 12 = 64 bytes,
    // so a 60-byte file stops here.
    if (table != 0 && table <= file_size) {
      std::vector<u8> buf(table);
      std::memcpy(buf.data(), header, kArcHeaderSize);
      size_t rest = table - kArcHeaderSize;
      ArcTable t;
      if (std::fread(buf.data() + kArcHeaderSize, 1, rest, f) == rest &&
          ReadArcTable(buf.data(), buf.size(), file_size, &t)) {
        out->path = host_path;
        out->kind = t.kind;
        out->header = t.header;
        out->entries32 = std::move(t.entries32);
        out->entries64 = std::move(t.entries64);
        result = t.kind;
      }
    }
  }
  std::fclose(f);
  return result;
}

// "backup" matches anywhere in the name but "mdb" only as a whole: "Old_Backup" is skipped, "mdb2"
// is scanned.
bool SkippedDirName(const std::string& name) {
  if (name.empty() || name.back() == '.') return true;
  std::string lower = SjisToLower(name);
  return lower == "debuginfo" || lower == "mdb" || SjisFindString(lower, "backup") != std::string::npos;
}

bool SkippedExtension(const std::string& name) {
  static const char* const kSkipped[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                         ".vix", ".mdb", ".qnh", ".db",  ".bat"};
  // Only the last dot counts: "a.exe.png" joins the set, "a.png.exe" does not.
  size_t dot = SjisFindLast(name, '.');
  if (dot == std::string::npos) return false;
  std::string_view ext(name.data() + dot, name.size() - dot);
  for (const char* s : kSkipped)
    if (SjisCompareNoCase(ext, s) == 0) return true;
  return false;
}

// Walks one folder set's tree. Every folder is scanned once, known by its device and inode, so
// links that lead back up the tree or to a folder already scanned add nothing.
struct Walker {
  const std::function<void(const FolderSetFile&)>* visit;
  std::set<std::pair<u64, u64>> scanned;

  // `dir_key_path` is the folder's path from the set folder down (CP932, "\" separated): its
  // bracket texts join the keys of its files.
  void Walk(const std::string& host_dir, const HostFileInfo& dir_info, const std::string& dir_key_path, int depth) {
    // Depth is tested before the insert, so a folder refused as too deep is not marked and a
    // shorter route may still scan it. The first accepted route decides the bracket texts of its
    // files.
    if (depth > kMaxScanDepth || !scanned.insert({dir_info.device, dir_info.inode}).second) return;
    RefreshHostDirCache(host_dir);
    auto dir_text = std::make_shared<const std::string>(host_dir);
    for (const HostDirEntry& entry : ListHostDirEntries(host_dir)) {
      const std::string& name = entry.name;
      if (name.empty() || name[0] == '.') continue;  // hidden
      // The disk is reached through host_name, while the skip rules and keys use the CP932 name.
      const std::string host = host_dir + "/" + entry.host_name;
      HostFileInfo info;
      if (!StatHostPath(host, &info)) continue;
      if (info.is_dir) {
        if (!SkippedDirName(name)) Walk(host, info, dir_key_path + "\\" + name, depth + 1);
        continue;
      }
      if (!info.is_regular || SkippedExtension(name)) continue;
      FolderSetFile f;
      f.directory = dir_text;
      f.file_name = name;
      f.key_text = FolderKeyText(dir_key_path, name);
      (*visit)(f);
    }
  }
};

// The last component of an engine path (CP932).
std::string LastComponent(const std::string& engine_path) {
  std::vector<std::string> parts = SplitEnginePath(engine_path);
  return parts.empty() ? std::string() : parts.back();
}

}  // namespace

void SetArchiveScanPump(ArchiveScanPump pump) { g_scan_pump.store(pump); }

bool FolderSetTakesDuplicates(std::string_view file_name) {
  size_t dot = SjisFindLast(file_name, '.');
  return dot != std::string::npos && SjisCompareNoCase(file_name.substr(dot), ".txt") == 0;
}

void WalkFolderSet(const std::string& host_dir, std::string_view set_name,
                   const std::function<void(const FolderSetFile&)>& visit) {
  HostFileInfo info;
  if (!StatHostPath(host_dir, &info) || !info.is_dir) return;
  // Bracket texts count from the set folder's own name down, so where the game is installed
  // never changes the keys.
  Walker walker{&visit, {}};
  walker.Walk(host_dir, info, LastComponent(std::string(set_name)), 0);
}

// "bg[ev]\sub[01]" with "A.PNG" gives "ev01a.png"; the plain name "a.png" then does not find that
// file.
std::string FolderKeyText(std::string_view dir_path, std::string_view file_name) {
  std::string key;
  size_t pos = 0;
  for (;;) {
    size_t open = SjisFind(dir_path.substr(pos), '[');
    if (open == std::string::npos) break;
    open += pos + 1;
    size_t close = SjisFind(dir_path.substr(open), ']');
    if (close == std::string::npos) break;
    // `close` counts from `open`, so it is also the text's length: in "bg[ev]", open is 3, close
    // is 2 and the search resumes at 6.
    key.append(dir_path.substr(open, close));
    pos = open + close + 1;
  }
  key.append(file_name);
  return SjisToLower(key);
}

int LoadSetFromDisk(const char* name, const std::string* base, LoadedSet* out) {
  const std::string arc_name = std::string(name) + ".arc";
  const std::string& current = GetEngineCurrentDir();
  if (base && !base->empty()) RefreshHostDirCache(*base);
  RefreshHostDirCache(current);
  std::optional<std::string> arc;
  if (base && !base->empty()) arc = FindRegular(arc_name, *base);
  if (!arc) arc = FindRegular(arc_name, current);
  if (arc) {
    int r = LoadArc(*arc, out);
    // A damaged archive is reported even if a folder of the same name exists; only a failed open
    // falls through to the folder.
    if (r != -1) return r;
  }
  std::optional<std::string> dir;
  if (base && !base->empty()) dir = FindDir(name, *base);
  if (!dir) dir = FindDir(name, current);
  if (!dir) return -1;
  *out = LoadedSet{};
  out->kind = kSetFolder;
  out->path = *dir + "/";
  // Every earlier entry of a key is named in a box of its own; Retry goes on.
  std::unordered_map<u64, std::vector<size_t>> entries_of_key;
  std::vector<TFolderEntry>& entries = out->folder;
  WalkFolderSet(*dir, name, [&](const FolderSetFile& f) {
    const u64 key = ComputeCrc64(f.key_text);
    if (!FolderSetTakesDuplicates(f.file_name)) {
      std::vector<size_t>& same = entries_of_key[key];
      // A third file with the same key brings up two boxes. Cancel never returns here; after Retry
      // the duplicate is still added behind the earlier ones.
      for (size_t earlier : same)
        ShowRetryErrorBox(SJ("ファイル[ %s ]が[ %s ]と[ %s ]に存在します"),
                          {f.file_name, Utf8ToCp932(*entries[earlier].directory), Utf8ToCp932(*f.directory)});
      // Taken before the push_back below, so it is this file's own index; unlike a pointer, it
      // survives the vector's growth.
      same.push_back(entries.size());
    }
    TFolderEntry e;
    e.key_lo = static_cast<u32>(key);
    e.key_hi = static_cast<u32>(key >> 32);
    e.file_name = f.file_name;
    e.directory = f.directory;
    entries.push_back(std::move(e));
    if (ArchiveScanPump pump = g_scan_pump.load()) pump();
  });
  // `out->path` is already filled when an empty folder gives -1, so callers must go by the result.
  return out->folder.empty() ? -1 : kSetFolder;
}

}  // namespace quenor
