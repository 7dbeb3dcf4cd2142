// The settings store: values files under the XDG config folder, read whole, replaced atomically.
#include "platform/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Turns a key into a path below its root, parses that key's values file in full on each access,
// and answers lookups from the parsed lines. Nothing is cached between calls; the shared state is
// one mutex and two root overrides. The public functions take the mutex before they resolve a
// path, and the helpers that read the overrides rely on it being held. A write is a read, change
// and replace of the whole file under one hold of the mutex, so threads of this process cannot
// lose each other's values.
constexpr size_t kMaxFileBytes = 16u << 20;  // a values file larger than this is not read

// The mutex is not recursive: a public function that locks it must not call another one that locks
// it while holding it.
struct StoreState {
  std::mutex mutex;
  std::string user_override;
  std::string machine_override;
};
// Allocated once and never freed, so the store still works when destructors of static objects call
// it at exit.
StoreState& State() {
  static StoreState* s = new StoreState;
  return *s;
}

// The caller holds the mutex. Relative paths in the variables are ignored, and an empty result
// means there is no usable user root; the callers treat that as failure.
std::string RootDir(SettingsRoot root) {
  StoreState& st = State();
  if (root == SettingsRoot::kUser) {
    if (!st.user_override.empty()) return st.user_override;
    const char* x = std::getenv("XDG_CONFIG_HOME");
    if (x && x[0] == '/') return x;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
  }
  if (!st.machine_override.empty()) return st.machine_override;
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  if (dirs && dirs[0] == '/') {
    // Only the first entry counts: "/a:/b" gives "/a".
    std::string first(dirs);
    size_t colon = first.find(':');
    if (colon != std::string::npos) first.resize(colon);
    return first;
  }
  return "/etc/xdg";
}

// A key component as a file name: UTF-8, no "/" or control bytes, never "." or "..".
std::string SafeComponent(const std::string& cp932) {
  std::string s = Cp932ToUtf8(cp932);
  // Multi-byte UTF-8 characters consist of bytes from 0x80 up, so this byte-wise test cannot hit
  // the middle of one.
  for (char& c : s)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // Without the prefix an empty component would name the parent folder itself and ".." would climb
  // out of the root; ".." becomes "_..".
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

// Follows symbolic links, so a dangling link counts as absent. *is_dir is written only when the
// path exists.
bool PathExists(const std::string& p, bool* is_dir = nullptr) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  if (is_dir) *is_dir = S_ISDIR(st.st_mode);
  return true;
}

// A file name folded for comparing without case; nothing for a name CP932 cannot spell
// (those compare exactly).
std::optional<std::string> Folded(const std::string& utf8) {
  std::optional<std::string> cp932 = Utf8ToCp932Exact(utf8);
  if (!cp932) return std::nullopt;
  return SjisToLower(*cp932);
}

// Key names ignore letter case: the spelling of the key `safe` that `dir` already holds (as a
// folder or a values file), the first in byte order when several differ only in case, or
// `safe` itself when none is there yet. The case first written is kept.
std::string OnDiskComponent(const std::string& dir, const std::string& safe) {
  // An exact spelling wins over others that differ in case, and it also spares the folder scan.
  if (PathExists(dir + "/" + safe) || PathExists(dir + "/" + safe + ".reg")) return safe;
  const std::optional<std::string> want = Folded(safe);
  if (!want) return safe;
  DIR* d = opendir(dir.c_str());
  if (!d) return safe;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // A folder "App" and a file "App.reg" stand for the same key, so the suffix goes before
    // comparing. A file named just ".reg" is left as it is.
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".reg") == 0) n.resize(n.size() - 4);
    if (n.empty() || n == "." || n == "..") continue;
    // A name CP932 cannot spell folds to nullopt, which never equals `want`. Taking the smallest
    // match makes the choice independent of readdir's order.
    if (Folded(n) == want && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best.empty() ? safe : best;
}

// Folder path of the key (its sub-keys live there); empty when unusable.
std::string KeyDir(SettingsRoot root, const SettingsKey& key) {
  std::string dir = RootDir(root);
  if (dir.empty()) return {};
  size_t first = 0;
  // Only a leading "Software" is dropped: {"Software", "Foo", "Bar"} gives <root>/Foo/Bar.
  if (!key.empty() && SjisCompareNoCase(key[0], "Software") == 0) first = 1;
  // Each level is looked up in the folder found so far, so the parent's on-disk spelling is
  // settled before its child is searched.
  for (size_t i = first; i < key.size(); ++i) dir += "/" + OnDiskComponent(dir, SafeComponent(key[i]));
  return dir;
}

// A root key has no values file: adding ".reg" to the root's path would name a file beside the
// root folder, not in it.
bool IsRootKey(const SettingsKey& key) {
  return key.empty() || (key.size() == 1 && SjisCompareNoCase(key[0], "Software") == 0);
}

struct Line {
  std::string name;
  SettingsValue value;
};

// Reads the whole file; false when it is missing (errno ENOENT), unreadable or too large.
bool ReadWhole(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      // Set after close(), which may change errno. SettingsWriteValue takes ENOENT alone to mean
      // "no file yet", so other failures must not report it.
      errno = EIO;
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > kMaxFileBytes) {
      close(fd);
      errno = EFBIG;
      return false;
    }
  }
  close(fd);
  return true;
}

// Comment lines and lines without "=" are skipped, so they do not survive a rewrite by
// SettingsWriteValue. A last line without a newline is still read.
std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + pos, end - pos);
    pos = end + 1;
    if (l.empty() || l[0] == '#') continue;
    // The split comes before unescaping, at the first "=", since names carry theirs escaped:
    // "a\x3Db=c=d" gives name "a=b" and data "c=d".
    size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = l.substr(0, eq);
    Line line;
    size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
      std::string_view type = name.substr(colon + 1);
      // "n=v", "n:=v" and "n:sz=v" are strings; another type word clears is_string, and the word
      // itself is not kept.
      line.value.is_string = type.empty() || type == "sz";
      name = name.substr(0, colon);
    }
    line.name = UnescapeSettingsText(name);
    line.value.data = UnescapeSettingsText(l.substr(eq + 1));
    lines.push_back(std::move(line));
  }
  return lines;
}

// The caller holds the mutex. On failure *out is left untouched.
bool LoadLines(SettingsRoot root, const SettingsKey& key, std::vector<Line>* out) {
  if (IsRootKey(key)) return false;
  std::string path = KeyDir(root, key);
  if (path.empty()) return false;
  std::string text;
  if (!ReadWhole(path + ".reg", &text)) return false;
  *out = ParseLines(text);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeSettingsText(std::string_view raw, bool is_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    // Through a signed char, CP932 bytes from 0x80 up would be negative, pass the < 0x20 test and
    // index kHex out of range.
    unsigned char c = static_cast<unsigned char>(ch);
    // Escaping the newline keeps a value on one line, and escaping the backslash keeps literal
    // text such as "\x41" from being decoded on reading.
    bool esc = c < 0x20 || c == 0x7F || c == '\\' || (is_name && (c == '=' || c == ':' || c == '#'));
    if (esc) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string UnescapeSettingsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs four characters: "\x41" gives 4 * 16 + 1 = 65, "A". A cut-off or malformed
    // one is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool SettingsKeyExists(SettingsRoot root, const SettingsKey& key) {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::string dir = KeyDir(root, key);
  if (dir.empty()) return false;
  if (IsRootKey(key)) return PathExists(dir);
  // Either form is enough: a key may have values only, sub-keys only, or both.
  return PathExists(dir + ".reg") || PathExists(dir);
}

bool SettingsReadValue(SettingsRoot root, const SettingsKey& key, std::string_view name, SettingsValue* out) {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<Line> lines;
  if (!LoadLines(root, key, &lines)) return false;
  // The first match wins when a file repeats a name; SettingsWriteValue replaces that same line.
  for (const Line& l : lines) {
    if (SjisCompareNoCase(l.name, name) == 0) {
      *out = l.value;
      return true;
    }
  }
  return false;
}

bool SettingsWriteValue(SettingsRoot root, const SettingsKey& key, std::string_view name,
                        const SettingsValue& value, bool flush) {
  if (root == SettingsRoot::kMachine || IsRootKey(key)) return false;
  std::lock_guard<std::mutex> lock(State().mutex);
  std::string dir = KeyDir(root, key);
  if (dir.empty()) return false;
  size_t slash = dir.rfind('/');
  // Only the parent folders are made; the key's own folder appears once a sub-key is written.
  if (slash == std::string::npos || !MakeHostDirs(dir.substr(0, slash))) return false;
  std::vector<Line> lines;
  std::string text;
  if (ReadWhole(dir + ".reg", &text)) {
    lines = ParseLines(text);
  } else if (errno != ENOENT) {
    return false;  // a values file that cannot be read is never replaced: its values would be lost
  }
  bool replaced = false;
  for (Line& l : lines) {
    if (SjisCompareNoCase(l.name, name) == 0) {
      // Only the value changes, so the name keeps the spelling first written.
      l.value = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) lines.push_back({std::string(name), value});
  std::string out;
  for (const Line& l : lines) {
    out += EscapeSettingsText(l.name, true);
    if (!l.value.is_string) out += ":other";
    out += '=';
    out += EscapeSettingsText(l.value.data, false);
    out += '\n';
  }
  return WriteFileAtomic(dir + ".reg", out, flush);
}

bool SettingsListSubKeys(SettingsRoot root, const SettingsKey& key, std::vector<std::string>* out) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Cleared before anything can fail, so a false return leaves an empty list.
  out->clear();
  std::string dir = KeyDir(root, key);
  if (dir.empty()) return false;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    // A key with values but no sub-keys has no folder.
    return IsRootKey(key) ? false : PathExists(dir + ".reg");
  }
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    bool is_dir = false;
    if (!PathExists(dir + "/" + n, &is_dir)) continue;
    if (is_dir) {
      out->push_back(Utf8ToCp932(n));
    } else if (n.size() > 4 && n.compare(n.size() - 4, 4, ".reg") == 0) {
      out->push_back(Utf8ToCp932(n.substr(0, n.size() - 4)));
    }
  }
  closedir(d);
  // A key with both a folder and a values file was added twice; sorting puts the two side by side
  // for unique to drop one.
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return true;
}

size_t SettingsValueCount(SettingsRoot root, const SettingsKey& key) {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<Line> lines;
  // Counts parsed lines, so a name repeated in the file counts each time.
  return LoadLines(root, key, &lines) ? lines.size() : 0;
}

bool SettingsDeleteKey(SettingsRoot root, const SettingsKey& key) {
  if (root == SettingsRoot::kMachine || IsRootKey(key)) return false;
  std::lock_guard<std::mutex> lock(State().mutex);
  std::string dir = KeyDir(root, key);
  if (dir.empty()) return false;
  bool is_dir = false;
  bool has_dir = PathExists(dir, &is_dir) && is_dir;
  bool has_file = PathExists(dir + ".reg");
  if (!has_dir && !has_file) return false;
  // rmdir refuses a folder that is not empty. Doing it before the unlink means a key with sub-keys
  // keeps its values too.
  if (has_dir && rmdir(dir.c_str()) != 0) return false;  // sub-keys left: the key stays
  if (has_file && unlink((dir + ".reg").c_str()) != 0) return false;
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos) SyncHostDir(dir.substr(0, slash));
  return true;
}

// The file need not exist; the path is where a write would put it.
std::string SettingsFilePath(SettingsRoot root, const SettingsKey& key) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (IsRootKey(key)) return {};
  std::string dir = KeyDir(root, key);
  return dir.empty() ? dir : dir + ".reg";
}

void SetSettingsRootsForTests(const std::string& user_root, const std::string& machine_root) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().user_override = user_root;
  State().machine_override = machine_root;
}

}  // namespace quenor
