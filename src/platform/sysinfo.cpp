// XDG user folders, available memory and the processor count of this process.
#include "platform/sysinfo.h"

#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace quenor {
namespace {

// Looks up environment variables, the user-dirs file and the kernel's memory and affinity data,
// and falls back step by step when one is missing. The folder and memory lookups are each split in
// two: a parser that works on text alone, and a thin wrapper that finds the file, reads it whole
// and hands it over. An unreadable file becomes empty text, so the parsers' own defaults also
// cover missing files. The one piece of shared state is the meminfo path, guarded by a mutex.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() { return Env("HOME"); }

// Streams to the end instead of asking for the size first, which matters for /proc files because
// they report a size of 0. An unopenable file and an empty one both give "".
std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string HomeFolder() { return Home(); }

std::string XdgConfigHome() {
  std::string x = Env("XDG_CONFIG_HOME");
  // A relative value is ignored as if unset, so the result is an absolute path whenever the
  // variable supplies it.
  if (!x.empty() && x[0] == '/') return x;
  const std::string h = Home();
  return h.empty() ? std::string() : h + "/.config";
}

std::string XdgDataHome() {
  std::string x = Env("XDG_DATA_HOME");
  if (!x.empty() && x[0] == '/') return x;
  const std::string h = Home();
  return h.empty() ? std::string() : h + "/.local/share";
}

std::string XdgUserDirFromText(std::string_view text, std::string_view key, std::string_view home) {
  const std::string name = "XDG_" + std::string(key) + "_DIR";
  std::string found;
  size_t pos = 0;
  // The bound includes text.size(): that last round sees an empty line, then pos becomes size + 1
  // and the loop ends.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)) != name) continue;
    std::string_view v = Trim(line.substr(eq + 1));
    // The length test stops a lone quote from counting as both the opening and the closing one.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    std::string out;
    // With home /home/u, "$HOME/Music/" gives /home/u, then /Music/ is appended and the trailing
    // slash dropped: /home/u/Music. "$HOMEX/a" fails the v[5] test and is skipped.
    if (v.substr(0, 5) == "$HOME" && (v.size() == 5 || v[5] == '/')) {
      out.assign(home);
      v.remove_prefix(5);
    } else if (v.empty() || v[0] != '/') {
      continue;  // only absolute or $HOME-relative entries are valid
    }
    // Backslash escapes are the file's quoting; a bare backslash stands for the next byte.
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    found = out;  // the last line for a key wins
  }
  if (!found.empty()) return found;
  return std::string(home);
}

std::string XdgUserDir(std::string_view key) {
  const std::string cfg = XdgConfigHome();
  const std::string text = cfg.empty() ? std::string() : ReadWholeFile(cfg + "/user-dirs.dirs");
  return XdgUserDirFromText(text, key, Home());
}

bool ParseMemAvailable(std::string_view text, u64* bytes) {
  bool have_free = false;
  u64 free_kb = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view v = Trim(line.substr(colon + 1));
    u64 n = 0;
    size_t i = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
      // Stops before n * 10 + 9 could wrap. The n kept by then is far above kb_limit, so the
      // result saturates to the largest u64.
      if (n > (~0ull - 9) / 10) break;
      n = n * 10 + static_cast<u64>(v[i] - '0');
    }
    if (i == 0) continue;
    const u64 kb_limit = ~0ull / 1024;
    const u64 b = n > kb_limit ? ~0ull : n * 1024;
    if (name == "MemAvailable") {
      *bytes = b;
      return true;
    }
    // MemFree is only remembered, since a MemAvailable line may still follow and takes precedence.
    // On failure *bytes stays untouched.
    if (name == "MemFree") {
      free_kb = b;
      have_free = true;
    }
  }
  if (have_free) *bytes = free_kb;
  return have_free;
}

namespace {
std::mutex g_meminfo_mutex;
std::string g_meminfo_path;  // empty: /proc/meminfo
}  // namespace

void SetMeminfoPathForTests(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_meminfo_mutex);
  g_meminfo_path = path;
}

bool ReadMemAvailable(u64* bytes) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_meminfo_mutex);
    // The path is copied so that the lock is not held during file reading.
    path = g_meminfo_path.empty() ? "/proc/meminfo" : g_meminfo_path;
  }
  return ParseMemAvailable(ReadWholeFile(path), bytes);
}

// 0xFFFFFFFE passes unchanged, while 0xFFFFFFFF already becomes 0x40000000.
u32 ClampFreeMemory(u64 bytes) { return bytes >= 0xFFFFFFFFull ? 0x40000000u : static_cast<u32>(bytes); }

int AffinityProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // Reached when the affinity call fails, for instance because the kernel's mask is larger than
  // cpu_set_t. hardware_concurrency may itself answer 0 for unknown.
  const unsigned h = std::thread::hardware_concurrency();
  return h ? static_cast<int>(h) : 1;
}

}  // namespace quenor
