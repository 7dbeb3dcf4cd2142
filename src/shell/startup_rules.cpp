// The rules start-up computes: env file name, executable folder, fastread lines, the menu
// resource, window placement, screen class, shrink level, folder chains and the cache copies.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "files/crc.h"
#include "files/env.h"
#include "files/boxes.h"
#include "platform/atomic_file.h"
#include "platform/cache_copy.h"
#include "platform/clock.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "shell/startup.h"

namespace quenor {

std::string ChooseEnvFileName(std::string_view resource) {
  if (resource.empty() || resource.front() == ' ') return "quenor.env";
  return std::string(resource.substr(0, SjisCutLength(resource, 2047)));
}

std::string ExecutableFolder(std::string_view exe_path) {
  // Only a backslash separates here: "bin/game.exe" gives an empty folder, and so does
  // "\game.exe", where the cut falls at 0.
  const size_t cut = SjisFindLast(exe_path, '\\');
  if (cut == std::string_view::npos) return std::string();
  if (cut > 0 && exe_path[cut - 1] == ':') return std::string(exe_path.substr(0, cut + 1));
  return std::string(exe_path.substr(0, cut));
}

std::vector<std::string> FastreadLines(std::string_view text, size_t max_lines) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size() && out.size() < max_lines) {
    // One read of at most 511 bytes, ending after a line end.
    size_t end = pos;
    // The piece keeps its line end, which the trimming below removes. A line of 600 bytes comes
    // out as a piece of 511 and one of 89, each cut and trimmed on its own, so a comment mark in
    // the first has no effect on the second.
    while (end < text.size() && end - pos < 511) {
      if (text[end++] == '\n') break;
    }
    std::string_view piece = text.substr(pos, end - pos);
    pos = end;
    const size_t semi = SjisFind(piece, ';');
    if (semi != std::string_view::npos) piece = piece.substr(0, semi);
    const size_t slashes = SjisFindString(piece, "//");
    if (slashes != std::string_view::npos) piece = piece.substr(0, slashes);
    while (!piece.empty() && static_cast<u8>(piece.front()) <= 0x20) piece.remove_prefix(1);
    while (!piece.empty() && static_cast<u8>(piece.back()) <= 0x20) piece.remove_suffix(1);
    // Skipped pieces do not count towards max_lines, since the loop tests the size of the output.
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

const char* ChooseMenuResource() {
  // The order is the priority: the first key with a non-zero value wins, so ZEBMENU beats NOCONFIG
  // when both are set.
  static const struct {
    const char* key;
    const char* menu;
  } kChoices[] = {
      {"VUKAMENU", "QUENOR_MAIN_VUKA"},     {"ZEBMENU", "QUENOR_MAIN_ZEB"},
      {"YOXMENU", "QUENOR_MAIN_YOX"},       {"PELKARMENU", "QUENOR_MAIN_PELKAR"},
      {"NOCONFIG", "QUENOR_MAIN_NOCONFIG"}, {"USEEXTRASETUP", "QUENOR_MAIN_EXTRAMENU"},
  };
  for (const auto& c : kChoices)
    if (GetEnvInt(c.key, 0) != 0) return c.menu;
  return "QUENOR_MAIN";
}

TWindowPlacement ComputeWindowPlacement(int win_pos_x, int win_pos_y, int client_w, int client_h,
                                        const TDesktopRect& desktop, int extra_height) {
  TWindowPlacement p;
  p.left = win_pos_x;
  p.width = client_w;
  p.height = client_h + extra_height;
  // At least a fifth of the game width must stay on the desktop. With a width of 1280 on a desktop
  // from 0 to 1920, left may run from -1024 to 1664. Outside that range left keeps the rejected
  // value, so callers must test default_position first.
  if (win_pos_x < desktop.left - (4 * client_w) / 5 || win_pos_x > desktop.right - client_w / 5) {
    p.default_position = true;
    p.windowed_reset = true;
  }
  // The vertical position is clamped instead of being given up. For a game height of 720 and a
  // desktop bottom of 1080, top is at most 840; this limit is applied last, so it wins over the
  // desktop top.
  p.top = std::max(win_pos_y, desktop.top);
  if (p.top >= desktop.bottom - client_h / 3) p.top = desktop.bottom - client_h / 3;
  return p;
}

i32 ComputeScreenClass(int screen_w, int screen_h) {
  if (screen_h <= 0) return 0;
  // The product is 64-bit so that it cannot overflow, and the division drops the fraction:
  // 1024x768 gives 133 (class 0), 1280x800 gives 160 (class 1), 1920x1080 gives 177 (class 2).
  const i64 r = static_cast<i64>(screen_w) * 100 / screen_h;
  if (r <= 135) return 0;
  if (r <= 174) return 1;
  return 2;
}

i32 ComputeShrinkLevel(int client_w, int stored_level, int screen_w) {
  if (client_w < 1280) return 0;
  i32 level = stored_level;
  // Taking the maximum means a narrow screen can only raise the stored level. At a width of 1000,
  // a stored 0 becomes 2 here and the next test leaves it at 2.
  if (screen_w < 1024) level = std::max(level, 2);
  if (screen_w < 1280) level = std::max(level, 1);
  return level;
}

// Zero passes through instead of rising to the minimum; 500 becomes 640 and 3000 becomes 2560.
i32 ClampStoredWidth(i32 w) { return w == 0 ? 0 : std::clamp(w, 640, 2560); }
i32 ClampStoredHeight(i32 h) { return h == 0 ? 0 : std::clamp(h, 480, 2560); }

namespace {

// One level of a folder chain: found, or made when its parent exists. False when neither.
bool EnsureFolderLevel(std::string_view level) {
  if (level.size() == 2 && level[1] == ':') return true;  // a drive alone
  if (ResolveHostPath(level)) return true;
  const std::optional<std::string> host = ResolveHostPathForWrite(level);
  if (!host || !MakeHostDirs(*host)) return false;
  RefreshHostDirCache();
  return true;
}

}  // namespace

int CreateFolderChain(std::string_view path) {
  if (path.empty()) return 1;
  // Level by level: the path cut at each separator after its first character (never at a
  // trail byte), then the whole path.
  int levels = 0;
  // Starting after the first character keeps a leading separator from producing an empty level.
  // "C:\a\b" is checked as "C:", "C:\a" and then the whole path. A failure stops the walk, leaving
  // the folders already made in place.
  size_t pos = SjisCharBytes(path);
  while (pos < path.size() && levels < 998) {
    const size_t n = SjisCharBytes(path.substr(pos));
    if (n == 1 && (path[pos] == '\\' || path[pos] == '/')) {
      ++levels;
      if (!EnsureFolderLevel(path.substr(0, pos))) return 1;
    }
    pos += n;
  }
  return EnsureFolderLevel(path) ? 0 : 1;
}

int CreatePathFolders(std::string_view path) {
  if (path.empty()) return 1;
  std::string p(path);
  if (p.size() >= 1 && p.back() == '\\' && !(p.size() >= 2 && p[p.size() - 2] == ':')) {
    // A trail byte 0x5C is not a separator.
    if (SjisFindLast(p, '\\') == p.size() - 1) p.pop_back();
  }
  return CreateFolderChain(p);
}

std::string InstanceLockName(std::string_view title) {
  char buf[32];
  // The name is 15 characters for a title of any length, so it fits the buffer.
  std::snprintf(buf, sizeof buf, "quenor-%08x", ComputeCrc32(title));
  return buf;
}

void RefreshCachedArchive(const char* set_name) {
  const std::string& cache = GetCacheFolder();
  if (cache.empty() || !set_name) return;
  const std::string file = std::string(set_name) + ".arc";
  std::string copy_engine = cache;
  if (copy_engine.back() != '\\' && copy_engine.back() != '/') copy_engine += '\\';
  copy_engine += file;
  const std::optional<std::string> copy = ResolveHostPathForWrite(copy_engine);
  if (!copy) return;
  // Removing the copy before its state is read makes the code below treat it as absent, so an
  // existing source is copied again whatever its time.
  if (GetDiscardCacheFlag()) RemoveHostFile(*copy);
  HostFileInfo copy_info;
  const bool have_copy = StatHostPath(*copy, &copy_info) && copy_info.is_regular;
  std::optional<std::string> src = ResolveHostPath(file);
  HostFileInfo src_info;
  bool have_src = src && StatHostPath(*src, &src_info) && src_info.is_regular;
  if (!have_src) {
    if (!have_copy) return;
    // With a copy at stake, a source that is not found is looked up again up to 20 times, 5 ms
    // apart, before the copy is deleted.
    for (int i = 0; i < 20 && !have_src; ++i) {
      SleepMs(5);
      RefreshHostDirCache();
      src = ResolveHostPath(file);
      have_src = src && StatHostPath(*src, &src_info) && src_info.is_regular;
    }
    if (!have_src) {
      ShowNoticeBox(SJ("[%s]のオリジナルファイルが開けません。キャッシュを消去します"), {set_name});
      RemoveHostFile(*copy);
      return;
    }
  }
  // An existing copy is replaced only when the source is newer by more than 2500 units of
  // write_time: for a copy at 10000, a source at 12500 changes nothing and one at 12501 is copied.
  // An older source leaves the copy alone.
  if (!have_copy) {
    ShowNoticeBox(SJ("[%s]が新規に作成されました。キャッシュします"), {set_name});
    CopyFileKeepingTime(*src, *copy);
  } else if (src_info.write_time > copy_info.write_time + 2500) {
    ShowNoticeBox(SJ("[%s]が更新されました。キャッシュします"), {set_name});
    CopyFileKeepingTime(*src, *copy);
  }
  RefreshHostDirCache();
}

}  // namespace quenor
