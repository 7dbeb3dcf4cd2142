// Name lookups over loose files and the archive sets: open, exists, container path, size, write time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "files/archive_internal.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

enum class Query { kOpen, kSize, kWriteTime };

// A place that may hold the name's data.
struct Candidate {
  const std::string* host_path = nullptr;
  u64 offset = 0;
  u64 size = 0;
  bool in_arc = false;
};

// The name split as the lookups need it; keys are computed at most once.
struct NameKey {
  std::string name;
  bool audio = false;
  bool has_backslash = false;
  std::string file_part_lower;
  bool have32 = false, have64 = false;
  u32 k32 = 0;
  u64 k64 = 0;

  u32 Key32() {
    if (!have32) k32 = ComputeCrc32(file_part_lower), have32 = true;
    return k32;
  }
  u64 Key64() {
    if (!have64) k64 = ComputeCrc64(file_part_lower), have64 = true;
    return k64;
  }
};

bool MakeNameKey(const char* name, NameKey* k) {
  if (!name || !*name) return false;
  size_t len = std::strlen(name);
  if (len > kMaxEngineName) return false;  // longer names are not found
  k->name.assign(name, len);
  size_t dot = SjisFindLast(k->name, '.');
  if (dot != std::string::npos) {
    std::string_view ext = std::string_view(k->name).substr(dot);
    k->audio = SjisCompareNoCase(ext, ".ogg") == 0 || SjisCompareNoCase(ext, ".wav") == 0;
  }
  k->has_backslash = SjisFind(k->name, '\\') != std::string::npos;
  k->file_part_lower = ArcKeyText(k->name);
  return true;
}

bool IsReadMode(const char* mode) {
  return mode && mode[0] == 'r' && !std::strchr(mode, '+');
}

// Loose file base + name: a regular file below the base directory. The name is appended to
// the base as text, so a leading "\" only doubles the base's own separator ("\bg\x.png" is
// base + "bg\x.png"), and a drive name ("C:\x.png") names no file there.
std::optional<std::string> LooseFile(const NameKey& k) {
  if (!IsArchiveBaseDirSet()) return std::nullopt;
  std::string base = GetArchiveBaseDir();
  std::string_view rel = k.name;
  while (!rel.empty() && (rel[0] == '\\' || rel[0] == '/')) rel.remove_prefix(1);
  if (base.empty() || rel.empty() || IsAbsoluteEnginePath(rel)) return std::nullopt;
  std::optional<std::string> p = ResolveHostPath(rel, base);
  HostFileInfo info;
  if (!p || !StatHostPath(*p, &info) || !info.is_regular) return std::nullopt;
  return p;
}

struct ArchiveGuard {
  ArchiveGuard() { LockArchives(); }
  ~ArchiveGuard() { UnlockArchives(); }
};

// Index of the entry with `key` in a table sorted by key, or -1 (binary search).
template <typename Entry, typename K, typename KeyOf>
long FindSorted(const std::vector<Entry>& t, K key, KeyOf key_of) {
  size_t lo = 0, hi = t.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    K m = key_of(t[mid]);
    if (m == key) return static_cast<long>(mid);
    if (m < key) lo = mid + 1; else hi = mid;
  }
  return -1;
}

// Walks the lookup order for `q`, handing each candidate to `take` until it returns true.
// Runs under the archive lock.
template <typename Take>
bool Lookup(NameKey& k, Query q, Take&& take) {
  ArchiveGuard guard;
  std::optional<std::string> loose;
  if (!k.audio && (loose = LooseFile(k))) {
    Candidate c;
    c.host_path = &*loose;
    if (take(c)) return true;
  }
  if (q == Query::kOpen && k.has_backslash) return false;
  for (TArchiveSet* s = GetArchiveSetList(); s; s = s->next) {
    if (!s->has_table) continue;
    if (s->kind == kSetFolder) {
      if (q == Query::kSize && s->audio_only && !k.audio) continue;
      u64 key = k.Key64();
      for (const TFolderEntry& e : s->folder_entries) {
        if (e.Key() != key) continue;
        std::optional<std::string> p = ResolveHostPath(e.file_name, *e.directory);
        HostFileInfo info;
        if (!p || !StatHostPath(*p, &info) || !info.is_regular) continue;
        Candidate c;
        c.host_path = &*p;
        c.size = info.size;
        if (take(c)) return true;
      }
      continue;
    }
    if (q == Query::kWriteTime) continue;  // files inside archives have no write time
    Candidate c;
    c.host_path = &s->path;
    c.in_arc = true;
    if (s->kind == kSetArc32) {
      long i = FindSorted(s->crc32_entries, k.Key32(), [](const TArcEntry32& e) { return e.key; });
      if (i < 0) continue;
      c.offset = s->crc32_entries[i].offset;
      c.size = s->crc32_entries[i].size;
    } else {
      long i = FindSorted(s->crc64_entries, k.Key64(), [](const TArcEntry64& e) { return e.Key(); });
      if (i < 0) continue;
      c.offset = s->crc64_entries[i].offset;
      c.size = s->crc64_entries[i].size;
    }
    if (take(c)) return true;
  }
  if (k.audio && (loose = LooseFile(k))) {
    Candidate c;
    c.host_path = &*loose;
    if (take(c)) return true;
  }
  return false;
}

FILE* OpenCandidate(const Candidate& c, const char* mode) {
  // Entries inside an .arc are only ever read: another mode would damage the archive.
  if (c.in_arc && !IsReadMode(mode)) return nullptr;
  FILE* f = std::fopen(c.host_path->c_str(), mode);
  if (!f) return nullptr;
  if (c.offset != 0 && std::fseek(f, static_cast<long>(c.offset), SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

std::string_view FileNamePart(std::string_view name) {
  size_t cut = 0;
  for (char sep : {'\\', '/', ':'}) {
    size_t p = SjisFindLast(name, sep);
    if (p != std::string_view::npos && p + 1 > cut) cut = p + 1;
  }
  return name.substr(cut);
}

std::string ArcKeyText(std::string_view name) { return SjisToLower(FileNamePart(name)); }

FILE* OpenByName(const char* name, const char* mode) {
  NameKey k;
  if (!mode || !MakeNameKey(name, &k)) return nullptr;
  FILE* result = nullptr;
  Lookup(k, Query::kOpen, [&](const Candidate& c) { return (result = OpenCandidate(c, mode)) != nullptr; });
  return result;
}

FILE* Ffopen(const char* name, const char* mode) {
  for (;;) {
    if (FILE* f = OpenByName(name, mode)) return f;
    // Outside the lock: Retry looks again (a file put in place meanwhile is found), Cancel ends.
    ShowRetryErrorBox(SJ("Ffopen : ファイル[%s]の読み込みで失敗しました"), {name ? name : ""});
    RefreshHostDirCache();
  }
}

std::string GetContainerHostPath(const char* name) {
  NameKey k;
  std::string result;
  if (!MakeNameKey(name, &k)) return result;
  Lookup(k, Query::kOpen, [&](const Candidate& c) {
    FILE* f = std::fopen(c.host_path->c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    result = *c.host_path;
    return true;
  });
  return result;
}

std::string GetContainerPath(const char* name) {
  const std::string host = GetContainerHostPath(name);
  if (host.empty()) return host;
  return EnginePathOfHost(host).value_or(std::string());
}

bool FileExists(const char* name) { return !GetContainerHostPath(name).empty(); }

u32 GetFileSizeByName(const char* name) {
  NameKey k;
  if (!MakeNameKey(name, &k)) return 0;
  u64 size = 0;
  Lookup(k, Query::kSize, [&](const Candidate& c) {
    if (c.in_arc) {
      size = c.size;
      return true;
    }
    HostFileInfo info;
    if (!StatHostPath(*c.host_path, &info) || !info.is_regular) return false;
    size = info.size;
    return true;
  });
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(size);
}

u64 GetFileWriteTime(const char* name) {
  NameKey k;
  if (!MakeNameKey(name, &k)) return 0;
  u64 time = 0;
  Lookup(k, Query::kWriteTime, [&](const Candidate& c) {
    HostFileInfo info;
    if (!StatHostPath(*c.host_path, &info) || !info.is_regular) return false;
    time = info.write_time;
    return true;
  });
  return time;
}

}  // namespace quenor
