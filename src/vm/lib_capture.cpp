// The BMP writer of the visible front page and the screen-capture command that saves it under a
// dated name the player may change.
#include <cstdlib>
#include <string>

#include "files/accessors.h"
#include "files/archive.h"
#include "files/boxes.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "platform/atomic_file.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "vm/lib_calls.h"
#include "vm/lib_save_dialog.h"
#include "vm/script_errors.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

void PutU16(std::string* out, u32 v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string* out, u32 v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// The name part of the capture name as a file name can hold it: the single-byte characters a
// file name may not contain become "_" (trail bytes are left alone).
std::string FileNameSafe(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = SjisCharBytes(s.substr(i));
    if (n == 1 && std::string_view("\\/:*?\"<>|").find(s[i]) != std::string_view::npos) out += '_';
    else if (n == 1 && static_cast<u8>(s[i]) < 0x20) out += '_';
    else out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string TwoDigits(int v) {
  v %= 100;
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// The capture folder: "CapFolder" when it names a folder in the game folder or the save root,
// else "savedata" in the game folder.
std::string CaptureFolder() {
  const std::string game = GetEngineCurrentDir();
  const std::string fallback = game + "/savedata";
  const std::string stored = ReadSettingString(GetRegGlobal(), GetRegLocal(), "CapFolder", "");
  if (stored.empty()) return fallback;
  const std::optional<std::string> host = ResolveHostPath(stored);
  HostFileInfo info;
  if (!host || !StatHostPath(*host, &info) || !info.is_dir) return fallback;
  if (!IsInsideFolder(*host, game) && !IsInsideFolder(*host, VmSaveRootDir())) return fallback;
  return *host;
}

}  // namespace

std::string BuildBmpFile(const TPage& page, const TRect& rect) {
  const i32 w = rect.w, h = rect.h;
  const u32 row = static_cast<u32>((3 * i64{w} + 3) / 4 * 4);
  const u32 image = row * static_cast<u32>(h);
  std::string out;
  out.reserve(54 + image + 2);
  // File header, 14 bytes.
  out += "BM";
  PutU32(&out, 54 + image + 2);
  PutU16(&out, 0);
  PutU16(&out, 0);
  PutU32(&out, 54);
  // Info header, 40 bytes: the page's own header with the rectangle's size, rows bottom-up.
  const TBitmapInfoHeader& ph = page.header;
  PutU32(&out, 40);
  PutU32(&out, static_cast<u32>(w));
  PutU32(&out, static_cast<u32>(h));
  PutU16(&out, ph.planes);
  PutU16(&out, 24);
  PutU32(&out, 0);
  PutU32(&out, image);
  PutU32(&out, static_cast<u32>(ph.xPelsPerMeter));
  PutU32(&out, static_cast<u32>(ph.yPelsPerMeter));
  PutU32(&out, ph.clrUsed);
  PutU32(&out, ph.clrImportant);
  // The bottom row of the rectangle first (the page's rows are top-down), blue, green, red.
  const std::string pad(row - 3 * static_cast<u32>(w), '\0');
  for (i32 j = 0; j < h; ++j) {
    const u8* src = page.Row(rect.y + h - 1 - j) + 3 * static_cast<size_t>(rect.x);
    out.append(reinterpret_cast<const char*>(src), 3 * static_cast<size_t>(w));
    out += pad;
  }
  out.append(2, '\0');
  return out;
}

i32 WriteBmpFile(const std::string& host_path) {
  const TPage* page = GetFrontPage();
  if (!page || page->is8Bit) return 1;
  TRect r;
  GetVisibleFrontRect(&r);
  // A view pushed wholly off the window leaves nothing to write.
  if (ClipRectToPage(page, r)) return 1;
  return WriteFileAtomic(host_path, BuildBmpFile(*page, r)) ? 0 : 1;
}

i32 SaveScreenCapture() {
  const TPage* page = GetFrontPage();
  if (!page || page->is8Bit) return -1;
  static const std::string kQuietName = GetEnvString("CAPTURE_NAME", "Capture_");
  const std::string part = FileNameSafe(IsQuietErrorMode() ? kQuietName : std::string(GetMainWindowTitle()));
  const std::tm t = LibraryLocalTime();
  const std::string name = FormatText(SJ("%s(%s年%s月%s日 %s時%s分%s秒).bmp"),
                                      {part, TwoDigits(t.tm_year), TwoDigits(t.tm_mon + 1), TwoDigits(t.tm_mday),
                                       TwoDigits(t.tm_hour), TwoDigits(t.tm_min), TwoDigits(t.tm_sec)});
  TSaveRequest request;
  request.caption = SJ("画面の保存(キャプチャ)");
  request.default_name = name;
  request.folder = CaptureFolder();
  request.extension = "bmp";
  request.refuse_long = true;
  MakeHostDirs(request.folder);
  const std::optional<std::string> path = AskSavePath(request);
  if (!path) return -1;
  if (WriteBmpFile(*path) != 0) {
    ShowErrorBox(SJ("ファイル[%s]を書き込めませんでした。"), {Utf8ToCp932(*path)});
    return -1;
  }
  const size_t slash = path->rfind('/');
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "CapFolder", Utf8ToCp932(path->substr(0, slash)).c_str());
  return 0;
}

}  // namespace quenor
