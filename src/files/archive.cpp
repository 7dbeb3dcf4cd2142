// The list of archive sets, loading of .arc files and folder sets, and the lookups by name.
#include "files/archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "files/archive_internal.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "files/memory.h"
#include "platform/box.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Immortal: the stream thread may look names up while the process exits.
std::recursive_mutex& Lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

struct SetList {
  TArchiveSet* head = nullptr;
  TArchiveSet* tail = nullptr;
  std::string base_dir;  // absolute host folder ending in "/", empty when unset
  bool base_set = false;
};
SetList& Sets() {
  static SetList* s = new SetList;
  return *s;
}

TArchiveSet* FindSet(const char* name) {
  for (TArchiveSet* s = Sets().head; s; s = s->next)
    if (SjisCompareNoCase(s->name, name) == 0) return s;
  return nullptr;
}

void ClearTables(TArchiveSet* s) {
  s->header = TArcHeader{};
  std::vector<TArcEntry32>().swap(s->crc32_entries);
  std::vector<TArcEntry64>().swap(s->crc64_entries);
  std::vector<TFolderEntry>().swap(s->folder_entries);
  s->has_table = false;
}

void Append(TArchiveSet* s) {
  SetList& l = Sets();
  s->prev = l.tail;
  s->next = nullptr;
  if (l.tail) l.tail->next = s; else l.head = s;
  l.tail = s;
}

// The damage message and the exit; never called with the archive lock held.
[[noreturn]] void ReportDamagedArchive(const char* name) {
  ShowErrorBox(SJ("ファイル[%s]が破損しています。再インストールしてください"), {name});
  RunAbortOnMainThread(+[] {});
}

}  // namespace

void LockArchives() { Lock().lock(); }
void UnlockArchives() { Lock().unlock(); }
TArchiveSet* GetArchiveSetList() { return Sets().head; }
std::string GetArchiveBaseDir() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return Sets().base_dir;
}
bool IsArchiveBaseDirSet() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return Sets().base_set;
}

namespace {

// The folder `path` names, as a host path: taken as a host path first, then as an engine path.
bool FindBaseFolder(const char* path, std::string* host, std::string* why) {
  if (!path || !*path) {
    *why = "no folder was given";
    return false;
  }
  const std::string given(path);
  if (given.size() > kMaxHostPathBytes) {
    *why = "the path is " + std::to_string(given.size()) + " bytes long, longer than the system takes";
    return false;
  }
  HostFileInfo info;
  std::string as_host = AbsoluteHostPath(given);
  if (StatHostPath(as_host, &info) && info.is_dir) {
    *host = as_host;
    return true;
  }
  std::optional<std::string> as_engine = ResolveHostPath(given);
  if (as_engine && StatHostPath(*as_engine, &info) && info.is_dir) {
    *host = *as_engine;
    return true;
  }
  *why = StatHostPath(as_host, &info) || as_engine ? "it is not a folder" : "no such folder";
  return false;
}

}  // namespace

bool SetArchiveBaseDir(const char* path, std::string* why) {
  std::string host, reason;
  const bool ok = FindBaseFolder(path, &host, &reason);
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    SetList& l = Sets();
    l.base_set = true;
    l.base_dir.clear();
    if (ok) l.base_dir = host.back() == '/' ? host : host + "/";
  }
  // Shown as UTF-8: a host path as it is, an engine path converted.
  std::string shown;
  if (path) shown = IsValidUtf8(path) ? std::string(path) : Cp932ToUtf8(path);
  if (!ok) {
    std::fprintf(stderr, "quenor: the game folder \"%s\" cannot be used: %s\n", shown.c_str(), reason.c_str());
    if (why) *why = reason;
  } else if (!EnginePathOfHost(host)) {
    // Host I/O works; only the paths the engine hands to scripts and boxes cannot name it.
    std::fprintf(stderr, "quenor: the game folder \"%s\" has a name outside CP932: its paths are not shown to scripts\n",
                 shown.c_str());
  }
  return ok;
}

int OpenArchiveSet(const char* name, int audio_only) {
  if (!name || !*name || std::strlen(name) > 255) return -1;
  std::string base;
  bool base_set;
  {
    std::lock_guard<std::recursive_mutex> g(Lock());
    TArchiveSet* s = FindSet(name);
    if (s && s->kind == kSetArc32 && s->has_table) return 1;
    base = Sets().base_dir;
    base_set = Sets().base_set;
  }
  // The file is read and the folder scanned without the lock: a scan pumps messages and may show
  // its duplicate box, and a damaged archive ends the program, neither while others wait on us.
  LoadedSet loaded;
  int kind;
  try {
    kind = LoadSetFromDisk(name, base_set ? &base : nullptr, &loaded);
  } catch (const std::bad_alloc&) {
    // A table that cannot be held is fatal: the set would be lost half-read.
    ReportOutOfMemory("malloc");
    RunAbortOnMainThread(+[] {});
  }
  if (kind == kLoadDamaged) ReportDamagedArchive(name);
  std::lock_guard<std::recursive_mutex> g(Lock());
  TArchiveSet* s = FindSet(name);
  if (s) ClearTables(s);
  if (kind < 0) return -1;
  if (!s) {
    s = new TArchiveSet;
    s->name = name;
    s->audio_only = audio_only;
    Append(s);
  }
  s->path = std::move(loaded.path);
  s->kind = loaded.kind;
  s->header = loaded.header;
  s->crc32_entries = std::move(loaded.entries32);
  s->crc64_entries = std::move(loaded.entries64);
  s->folder_entries = std::move(loaded.folder);
  s->has_table = true;
  return s->kind;
}

TArchiveSet* ClearArchiveSet(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::recursive_mutex> g(Lock());
  TArchiveSet* s = FindSet(name);
  if (s) ClearTables(s);
  return s;
}

void ResetArchiveSetsForTests() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  SetList& l = Sets();
  for (TArchiveSet* s = l.head; s;) {
    TArchiveSet* n = s->next;
    delete s;
    s = n;
  }
  l = SetList{};
  RefreshHostDirCache();
}

}  // namespace quenor
