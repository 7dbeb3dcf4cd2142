// The about box (the product text or, with Ctrl held, engine statistics; the development
// options in the verbose error mode) and the user-support box, with their web links.
#include <cstdio>
#include <string>

#include "files/accessors.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "graphics/compositor.h"
#include "graphics/image_cache.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "platform/sjis.h"
#include "shell/dialog_pages.h"
#include "vm/script_errors.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// Fills and serves two boxes: product facts with development switches, and support text. Each open
// call builds a procedure on the stack and runs it modally; its OnInit fills the controls and its
// OnCommand answers clicks until the dialog ends. Texts come from env strings, switches from
// memory, and the edit fields from the settings store. Both boxes share one link path, in which
// the address travels through the link control: SetUpLink puts it there and OpenLink reads it
// back.
constexpr i32 kText = 1007, kLink = 1012, kSupportText = 1060;
constexpr i32 kReportVoice = 1004, kLogVoice = 1013, kReportPic = 1005, kLogPic = 1014;
constexpr i32 kFastVoice = 1008, kOpenErrorLine = 1006, kWatchField = 1011, kEditorField = 1010;
constexpr size_t kEnvTextBytes = 128;
constexpr size_t kLinkBytes = 2048;
constexpr size_t kFieldBytes = 259;

const char* const kDefaultAppName = "ＱＵＥＮＯＲ　スクリプトエンジン";
const char* const kDefaultVersion = "Build Sat Nov  3 18:56:48 2012";
const char* const kDefaultCopyright = "Copyright (C) ＱＵＥＮＯＲ";

std::string EnvText(const char* key, const char* utf8_default, size_t bytes) {
  std::string buf(bytes, '\0');
  GetEnvString(key, buf.data(), buf.size(), SJ(utf8_default));
  // Cuts at the first NUL. The string keeps a terminator after its last byte, so the scan stops
  // even when the value fills the buffer.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string StoreText(const char* name) { return ReadSettingString(GetRegGlobal(), GetRegLocal(), name, ""); }
void WriteStoreText(const char* name, const std::string& text) {
  WriteSettingString(GetRegGlobal(), GetRegLocal(), name, text.c_str());
}

// The link shows the env address; a click opens it when it is a web address.
void SetUpLink(TDialog& d, const char* env_key) {
  d.SetText(kLink, EnvText(env_key, "", kLinkBytes));
}

void OpenLink(const TDialog& d) {
  std::string text = d.GetText(kLink);
  text.resize(SjisCutLength(text, kLinkBytes - 1));
  // The hook runs before the address test, so it has run even when the link is then refused.
  RunLeaveFullScreenHook();
  const std::string utf8 = Cp932ToUtf8(text);
  if (IsOpenableLink(utf8)) dialogs::Services().open_link(utf8);
}

std::string StatisticsText() {
  char line[256];
  // Bytes to whole megabytes: a budget of 67108864 shows as 64M.
  const u64 budget_mb = GetImageCacheBudget() >> 20;
  // Cache entries are taken off the page count, so PAGE shows the pages outside the cache.
  std::snprintf(line, sizeof line, "SPR(%d) PAGE(%d) EXTPAGE(%d) CACHE(%dM/%d%%)\nThread(%d)", CountSprites(),
                CountPages() - CountImageCacheEntries(), CountDirtyGrids(), static_cast<int>(budget_mb),
                GetImageCacheHitRate(), GetThreadCount());
  return std::string(SJ(kDefaultAppName)) + "\n" + kDefaultVersion + "\n" + SJ(kDefaultCopyright) + "\n" + line;
}

std::string ProductText() {
  return "\n" + EnvText("APPNAME", kDefaultAppName, kEnvTextBytes) + "\n" +
         EnvText("VERSION", kDefaultVersion, kEnvTextBytes) + "\n\n" +
         EnvText("COPYRIGHT", kDefaultCopyright, kEnvTextBytes);
}

// One development flag: its check box, its key in the settings store and its accessors in memory.
// OnInit and OK both walk kFlags, so a new row is shown and saved without further code. Respelling
// a key would lose the value already stored under it.
struct DevFlag {
  i32 box;
  const char* value;
  int (*get)();
  void (*set)(int);
};
constexpr DevFlag kFlags[] = {
    {kReportVoice, "ReprotNoVoice", GetReprotNoVoice, SetReprotNoVoice},
    {kReportPic, "ReprotNoPic", GetReprotNoPic, SetReprotNoPic},
    {kOpenErrorLine, "AutoOpenErrorLine", GetAutoOpenErrorLine, SetAutoOpenErrorLine},
    {kLogVoice, "LogNoVoice", GetLogNoVoice, SetLogNoVoice},
    {kLogPic, "LogNoPic", GetLogNoPic, SetLogNoPic},
};

class AboutProc : public TDialogProc {
 public:
  explicit AboutProc(bool verbose) : verbose_(verbose) {}

  void OnInit(TDialog& d) override {
    d.SetText(kText, dialogs::Services().ctrl_held() ? StatisticsText() : ProductText());
    for (const DevFlag& f : kFlags) d.SetCheck(f.box, f.get() != 0);
    d.SetCheck(kFastVoice, verbose_ && GetFastVoicePlay() != 0);
    d.SetText(kWatchField, StoreText("WatchList").substr(0, kFieldBytes));
    d.SetText(kEditorField, StoreText("Editor").substr(0, kFieldBytes));
    SetUpLink(d, "URL");
  }

  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id == kLink) {
      OpenLink(d);
      return true;
    }
    if (id != kDialogOk) return false;
    // The quiet template has none of these controls: the flags become 0 and the texts empty.
    for (const DevFlag& f : kFlags) {
      const int v = d.IsChecked(f.box) ? 1 : 0;
      f.set(v);
      dialogs::WriteStoreInt(f.value, v);
    }
    // Outside kFlags, so OK in the quiet box leaves this setting alone while the table's flags are
    // still written.
    if (verbose_) {
      const int v = d.IsChecked(kFastVoice) ? 1 : 0;
      SetFastVoicePlay(v);
      dialogs::WriteStoreInt("FastVoicePlay", v);
    }
    const std::string watch = d.GetText(kWatchField), editor = d.GetText(kEditorField);
    WriteStoreText("WatchList", watch);
    WriteStoreText("Editor", editor);
    // The new texts also reach memory when these slots are filled; with an empty slot only the
    // store changes.
    if (const auto fn = dialogs::Services().set_watch_list) fn(watch);
    if (const auto fn = dialogs::Services().set_editor_command) fn(editor);
    d.End(kDialogOk);
    return true;
  }

 private:
  bool verbose_;
};

// "▼" in the env text starts a new line.
std::string SupportText() {
  std::string s = EnvText("SUPPORTSTR", "", kLinkBytes);
  const std::string mark = SJ("▼");
  // Each pass searches again from the start, and the loop ends because the inserted newline never
  // forms the mark: two marks take two passes.
  for (size_t at = SjisFindString(s, mark); at != std::string::npos; at = SjisFindString(s, mark))
    s.replace(at, mark.size(), "\n");
  return s;
}

class SupportProc : public TDialogProc {
 public:
  void OnInit(TDialog& d) override {
    SetUpLink(d, "SUPPORTURL");
    d.SetText(kSupportText, SupportText());
  }
  bool OnCommand(TDialog& d, i32 id, i32) override {
    if (id != kLink) return false;
    OpenLink(d);
    return true;
  }
};

}  // namespace

i32 OpenAboutDialog() {
  // Any mode but 1 is verbose. One value picks both the template and the procedure's behaviour, so
  // the two stay in step.
  const bool verbose = GetScriptErrorMode() != 1;
  AboutProc proc(verbose);
  return dialogs::RunSettingDialog(verbose ? "ABOUTDIALOG_DEBUG" : "ABOUTDIALOG", proc);
}

i32 OpenSupportDialog() {
  SupportProc proc;
  return dialogs::RunSettingDialog("USERSUPPORT", proc);
}

}  // namespace quenor
