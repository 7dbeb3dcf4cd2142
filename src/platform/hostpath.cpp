// Engine path resolution onto the host file system: splitting, case-insensitive matching
// against cached folder listings, the engine's own current folder.
#include "platform/hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr size_t kMaxHostName = 255;   // bytes of one host name (NAME_MAX)
constexpr size_t kMaxHostPath = kMaxHostPathBytes;

// One folder's entries, sorted as HostDirLess orders them, with a second index sorted by
// folded name for the case-insensitive lookup.
struct Listing {
  std::vector<HostDirEntry> entries;
  std::vector<std::string> folded;  // SjisToLower(entries[i].name)
  std::vector<size_t> by_folded;    // indices into entries, ordered by folded name then position
  // What the folder looked like when it was read; a change means the listing is stale.
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;
};

Cache& TheCache() {
  static auto* cache = new Cache();  // never destroyed: other threads may resolve paths at exit
  return *cache;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Code points of valid UTF-8 text.
std::vector<u32> DecodeUtf8(std::string_view s) {
  std::vector<u32> out;
  for (size_t i = 0; i < s.size();) {
    u8 c = static_cast<u8>(s[i]);
    size_t n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    u32 cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k <= n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<u8>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

// Upper-cases a code point the way the Windows file system orders names. Names that reach
// the engine hold only CP932 characters, whose cased letters are these.
u32 UpcaseForOrder(u32 c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F) ||
      (c >= 0xFF41 && c <= 0xFF5A))
    return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;
  return c;
}

// Ordering key: the name's characters upper-cased, as UTF-16 code units.
std::u16string OrderKey(const std::string& cp932_name) {
  std::u16string key;
  for (u32 c : DecodeUtf8(Cp932ToUtf8(cp932_name))) {
    c = UpcaseForOrder(c);
    if (c >= 0x10000) {
      key.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      key.push_back(static_cast<char16_t>(c));
    }
  }
  return key;
}

// The engine's name for a host entry: UTF-8 names converted to CP932, names already in raw
// CP932 bytes (folders unpacked without conversion) taken as they are. Nothing when the
// engine could not name the entry: characters outside CP932, neither encoding, or a name
// that would read as a path separator ("¥" converts to 0x5C).
std::optional<std::string> EngineNameOf(const std::string& host_name) {
  std::optional<std::string> name;
  if (IsValidUtf8(host_name)) {
    name = Utf8ToCp932Exact(host_name);
  } else if (Cp932ToUtf8Exact(host_name)) {
    name = host_name;
  }
  if (!name || name->empty()) return std::nullopt;
  if (SjisFind(*name, '\\') != std::string_view::npos || SjisFind(*name, '/') != std::string_view::npos ||
      name->find('\0') != std::string::npos)
    return std::nullopt;
  return name;
}

bool SameStamp(const Listing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec && l.ctime.tv_sec == st.st_ctim.tv_sec &&
         l.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

std::shared_ptr<const Listing> ReadListing(const std::string& dir, const struct stat& st) {
  auto listing = std::make_shared<Listing>();
  listing->dev = st.st_dev;
  listing->ino = st.st_ino;
  listing->mtime = st.st_mtim;
  listing->ctime = st.st_ctim;
  DIR* d = opendir(dir.c_str());
  if (!d) return listing;
  int fd = dirfd(d);
  std::vector<std::pair<std::u16string, HostDirEntry>> keyed;
  while (dirent* e = readdir(d)) {
    std::string host = e->d_name;
    if (host == "." || host == "..") continue;
    auto name = EngineNameOf(host);
    if (!name) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat est {};
      if (fstatat(fd, e->d_name, &est, 0) != 0) continue;  // a dangling link names nothing
      is_dir = S_ISDIR(est.st_mode);
    }
    keyed.push_back({OrderKey(*name), HostDirEntry{*name, host, is_dir}});
  }
  closedir(d);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second.name != b.second.name) return SjisCompare(a.second.name, b.second.name) < 0;
    return a.second.host_name < b.second.host_name;
  });
  for (auto& [key, entry] : keyed) {
    listing->folded.push_back(SjisToLower(entry.name));
    listing->entries.push_back(std::move(entry));
  }
  listing->by_folded.resize(listing->entries.size());
  for (size_t i = 0; i < listing->by_folded.size(); ++i) listing->by_folded[i] = i;
  std::stable_sort(listing->by_folded.begin(), listing->by_folded.end(), [&](size_t a, size_t b) {
    return SjisCompare(listing->folded[a], listing->folded[b]) < 0;
  });
  return listing;
}

// The listing of `dir`, from the cache while the folder is unchanged.
std::shared_ptr<const Listing> GetListing(const std::string& dir) {
  struct stat st {};
  Cache& cache = TheCache();
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::lock_guard lock(cache.mutex);
    cache.listings.erase(dir);
    return std::make_shared<const Listing>();
  }
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.listings.find(dir);
    if (it != cache.listings.end() && SameStamp(*it->second, st)) return it->second;
  }
  auto listing = ReadListing(dir, st);
  std::lock_guard lock(cache.mutex);
  cache.listings[dir] = listing;
  return listing;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Makes `host_dir` absolute (against the engine current folder), drops "." and repeated or
// trailing slashes. ".." is kept: the host folder given is taken as it stands.
std::string NormalizeHostDir(const std::string& host_dir) {
  std::string in = host_dir;
  if (in.empty() || in[0] != '/') in = JoinHost(GetEngineCurrentDir(), in);
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    while (i < in.size() && in[i] == '/') ++i;
    size_t j = in.find('/', i);
    if (j == std::string::npos) j = in.size();
    std::string part = in.substr(i, j - i);
    if (!part.empty() && part != ".") out += "/" + part;
    i = j;
  }
  return out.empty() ? "/" : out;
}

// Finds the host name of the engine name `name` in folder `dir`: the name itself when it
// exists as given, else the case-insensitive match (an entry spelled exactly as asked first,
// then the first in listing order). `want_dir` asks for a folder.
std::optional<std::string> MatchComponent(const std::string& dir, const std::string& name, bool want_dir) {
  if (name.size() > kMaxHostName) return std::nullopt;
  if (auto utf8 = Cp932ToUtf8Exact(name); utf8 && utf8->size() <= kMaxHostName) {
    struct stat st {};
    if (stat(JoinHost(dir, *utf8).c_str(), &st) == 0 && (!want_dir || S_ISDIR(st.st_mode))) return utf8;
  }
  auto listing = GetListing(dir);
  std::string folded = SjisToLower(name);
  auto first = std::lower_bound(listing->by_folded.begin(), listing->by_folded.end(), folded,
                                [&](size_t i, const std::string& f) { return SjisCompare(listing->folded[i], f) < 0; });
  const HostDirEntry* best = nullptr;
  for (auto it = first; it != listing->by_folded.end() && listing->folded[*it] == folded; ++it) {
    const HostDirEntry& e = listing->entries[*it];
    if (want_dir && !e.is_dir) continue;
    if (e.name == name) return e.host_name;
    if (!best) best = &e;
  }
  if (best) return best->host_name;
  return std::nullopt;
}

// A drive prefix ("C:") is two bytes: an ASCII letter and a colon.
bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::optional<std::string> Resolve(std::string_view engine_path, const std::string& base_host_dir, bool for_write) {
  engine_path = engine_path.substr(0, engine_path.find('\0'));
  if (engine_path.empty()) return std::nullopt;
  bool absolute = IsAbsoluteEnginePath(engine_path);
  if (HasDrive(engine_path)) engine_path.remove_prefix(2);
  std::string root = absolute ? std::string("/") : NormalizeHostDir(base_host_dir);
  std::vector<std::string> comps = SplitEnginePath(engine_path);
  if (comps.empty()) {
    if (for_write) return std::nullopt;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) return std::nullopt;
    return root;
  }
  if (for_write && comps.back() == "..") return std::nullopt;
  std::vector<std::string> resolved;  // host names below `root`
  std::string dir = root;
  for (size_t i = 0; i < comps.size(); ++i) {
    const std::string& c = comps[i];
    bool last = i + 1 == comps.size();
    if (c == "..") {
      if (resolved.empty()) return std::nullopt;  // would climb above the folder resolved against
      resolved.pop_back();
    } else if (auto host = MatchComponent(dir, c, !last)) {
      resolved.push_back(*host);
    } else if (for_write && last) {
      auto utf8 = Cp932ToUtf8Exact(c);
      if (!utf8 || utf8->size() > kMaxHostName) return std::nullopt;
      resolved.push_back(*utf8);
    } else {
      return std::nullopt;
    }
    dir = root;
    for (const auto& r : resolved) dir = JoinHost(dir, r);
    if (dir.size() > kMaxHostPath) return std::nullopt;
  }
  return dir;
}

}  // namespace

namespace {

struct CurrentDir {
  std::mutex mutex;
  std::string path;
};

CurrentDir& TheCurrentDir() {
  static CurrentDir* current = [] {
    auto* c = new CurrentDir();  // never destroyed: other threads may resolve paths at exit
    c->path = "/";
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) c->path = buf;
    return c;
  }();
  return *current;
}

}  // namespace

std::string GetEngineCurrentDir() {
  CurrentDir& c = TheCurrentDir();
  std::lock_guard lock(c.mutex);
  return c.path;
}

void SetEngineCurrentDir(const std::string& host_dir) {
  std::string normalized = NormalizeHostDir(host_dir);  // takes the lock itself for a relative folder
  CurrentDir& c = TheCurrentDir();
  std::lock_guard lock(c.mutex);
  c.path = std::move(normalized);
}

std::vector<std::string> SplitEnginePath(std::string_view engine_path) {
  std::vector<std::string> out;
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != ".") out.push_back(part);
    part.clear();
  };
  for (size_t i = 0; i < engine_path.size();) {
    size_t n = SjisCharBytes(engine_path.substr(i));
    if (n == 1 && IsSeparator(engine_path[i])) {
      flush();
    } else {
      part.append(engine_path.substr(i, n));
    }
    i += n;
  }
  flush();
  return out;
}

bool IsAbsoluteEnginePath(std::string_view engine_path) {
  if (engine_path.empty()) return false;
  return IsSeparator(engine_path[0]) || HasDrive(engine_path);
}

std::optional<std::string> ResolveHostPath(std::string_view engine_path, const std::string& base_host_dir) {
  return Resolve(engine_path, base_host_dir, false);
}

std::optional<std::string> ResolveHostPath(std::string_view engine_path) {
  return Resolve(engine_path, GetEngineCurrentDir(), false);
}

std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path, const std::string& base_host_dir) {
  return Resolve(engine_path, base_host_dir, true);
}

std::optional<std::string> ResolveHostPathForWrite(std::string_view engine_path) {
  return Resolve(engine_path, GetEngineCurrentDir(), true);
}

std::vector<HostDirEntry> ListHostDirEntries(const std::string& host_dir) {
  return GetListing(NormalizeHostDir(host_dir))->entries;
}

std::vector<std::string> ListHostDir(const std::string& host_dir) {
  std::vector<std::string> names;
  for (auto& e : ListHostDirEntries(host_dir)) names.push_back(std::move(e.name));
  return names;
}

std::string AbsoluteHostPath(const std::string& host_path) { return NormalizeHostDir(host_path); }

std::optional<std::string> EnginePathOfHost(const std::string& host_path) {
  const std::string abs = NormalizeHostDir(host_path);
  std::string out;
  size_t i = 0;
  while (i < abs.size()) {
    size_t j = abs.find('/', i + 1);
    if (j == std::string::npos) j = abs.size();
    std::optional<std::string> name = EngineNameOf(abs.substr(i + 1, j - i - 1));
    if (!name) return std::nullopt;
    out += "/" + *name;
    i = j;
  }
  return out.empty() ? std::string("/") : out;
}

void RefreshHostDirCache() {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  cache.listings.clear();
}

void RefreshHostDirCache(const std::string& host_dir) {
  Cache& cache = TheCache();
  std::string dir = NormalizeHostDir(host_dir);
  std::lock_guard lock(cache.mutex);
  cache.listings.erase(dir);
}

}  // namespace quenor
