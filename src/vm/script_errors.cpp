// Script error reports with the call-stack location, the error mode, and the debug log.
#include "vm/script_errors.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "files/accessors.h"
#include "files/boxes.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "vm/host.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace quenor {
namespace {

// Only the value 1 is quiet, so errors that occur before start-up has set a mode are reported.
i32 g_mode = -1;
bool g_echo = false;
std::mutex g_log_mutex;

// Longest located text kept (the box cuts its own copy further).
constexpr size_t kReportTextMax = 4095;

void NoWatch() { GetVmHost()->UpdateWatchList(); }
void NoEditor(std::string_view, i32) {}
i32 AutoOpenErrorLineSetting() { return GetAutoOpenErrorLine(); }
void NoLeave() {}
// The files layer's box leaves full screen, copies the text, and on Cancel runs the abort
// clean-up and ends the process itself.
bool FilesRetryBox(std::string_view text) {
  // The text goes in as an argument and not as the format, so percent signs in it are shown as
  // they are.
  ShowRetryErrorBox("%s", {text});
  // Always true, so with this default ReportScriptErrorList does not enter its own abort branch.
  return true;
}
void NoAbort() {}
void FilesErrorBox(std::string_view text) { ShowErrorBox("%s", {text}); }
void NoClipboard(std::string_view) {}
void NoOpen(const std::string&) {}

constexpr TScriptErrorHooks kDefaultHooks = {NoWatch,        NoEditor,       AutoOpenErrorLineSetting,
                                             NoLeave,        FilesRetryBox, NoAbort,
                                             FilesErrorBox, NoClipboard,    NoOpen};
TScriptErrorHooks g_hooks = kDefaultHooks;

// Null when the frame has no instruction pointer or the pointer lies in no loaded object. Callers
// put their own text in its place: "?" in the location prefix, nothing in the stack listing.
const char* FrameObjectName(const TCallFrame& f) {
  if (!f.ip) return nullptr;
  TScriptObject* obj = FindObjectByCode(f.ip);
  return obj ? obj->name : nullptr;
}

std::string CutText(std::string s, size_t max) {
  // A CP932 character can take two bytes, so the length comes from SjisCutLength instead of
  // cutting at max itself.
  if (s.size() > max) s.resize(SjisCutLength(s, max));
  return s;
}

// The located text: prefix (object names and lines, never used as a format) + the message
// already formatted with its own arguments.
std::string LocatedText(std::string_view fmt, const FormatArg* args, size_t count) {
  std::string message = FormatTextList(fmt, args, count);
  return CutText(BuildLocationPrefix() + message, kReportTextMax);
}

// ReportScriptErrorList relies on this test: after a true result it uses the current thread, frame
// and object without checking them for null.
bool CurrentIpInObject() {
  TCallFrame* f = CurrentFrame();
  return f && f->ip && FindObjectByCode(f->ip) != nullptr;
}

// The file is opened and closed for each line, so a line is handed over before the process may end
// after an error. A failed open skips only the file; the echo does not depend on it.
void WriteLogLine(const std::string& line) {
  std::string path = GetDebugLogPath();
  if (!path.empty()) {
    if (std::FILE* fp = std::fopen(path.c_str(), "ab")) {
      std::fwrite(line.data(), 1, line.size(), fp);
      std::fclose(fp);
    }
  }
  if (g_echo) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace

i32 GetScriptErrorMode() { return g_mode; }
void SetScriptErrorMode(i32 result) {
  if (result == -2) {
    g_mode = -2;
  } else if (result == 0) {
    g_mode = 0;
  } else if (result == 2) {
    g_mode = 1;
  }
}
void ForceScriptErrorMode(i32 mode) { g_mode = mode; }
bool IsQuietErrorMode() { return g_mode == 1; }

std::string BuildLocationPrefix() {
  TScriptThread* t = CurrentThread();
  if (!t || !CurrentIpInObject()) return std::string();
  const i32 current = t->frame_index;
  // Keeps the innermost four frames: at frame index 5 the prefix covers frames 2 to 5, and below
  // index 3 it starts at frame 0.
  const i32 first = current >= 3 ? current - 3 : 0;
  std::string out;
  for (i32 i = first; i <= current; ++i) {
    const TCallFrame& f = t->frames[i];
    const char* name = FrameObjectName(f);
    if (i > first) out += '.';
    out += FormatText("%s(%d)", {name ? name : "?", f.line});
  }
  // With frame index 3 the difference is 3, so four frames are listed and the message moves to a
  // new line. Two frames give a prefix such as "A(3).B(7) : " on the same line.
  out += current - first >= 3 ? " : \n" : " : ";
  return out;
}

void ReportScriptErrorList(std::string_view fmt, const FormatArg* args, size_t count) {
  if (IsQuietErrorMode()) return;
  // Runs before the box is shown, so the watch list is refreshed while the script is still at the
  // failing line.
  g_hooks.refresh_watch_list();
  std::string text;
  if (CurrentIpInObject()) {
    TScriptThread* t = CurrentThread();
    TCallFrame* f = CurrentFrame();
    if (g_hooks.get_auto_open_error_line()) {
      TScriptObject* obj = FindObjectByCode(f->ip);
      g_hooks.open_editor_at_line(obj->name, f->line);
      if (!obj->read_marks) {
        // Without a line table in the current object, the editor also opens at the bottom
        // frame when some lower frame has one.
        for (i32 i = t->frame_index - 1; i >= 0; --i) {
          const TCallFrame& lower = t->frames[i];
          TScriptObject* lo = lower.ip ? FindObjectByCode(lower.ip) : nullptr;
          if (lo && lo->read_marks) {
            const TCallFrame& bottom = t->frames[0];
            TScriptObject* bo = bottom.ip ? FindObjectByCode(bottom.ip) : nullptr;
            if (bo) g_hooks.open_editor_at_line(bo->name, bottom.line);
            break;
          }
        }
      }
    }
    text = LocatedText(fmt, args, count);
  } else {
    text = CutText(FormatTextList(fmt, args, count), kReportTextMax);
  }
  // The skip and auto flags are cleared before the box, so a script that goes on after Retry does
  // not run ahead with them still set.
  SetSkipMode(0);
  // The log is written before the box, because a Cancel there can end the process without
  // returning.
  WriteDebugLog(text);
  g_hooks.leave_full_screen();
  if (!g_hooks.show_retry_error_box(text)) {
    // Clean-up has to come first, since the next call ends the process.
    g_hooks.abort_cleanup();
    RunExitHandlersAndExit(-1);
  }
}

void LogScriptErrorList(std::string_view fmt, const FormatArg* args, size_t count) {
  if (IsQuietErrorMode()) return;
  g_hooks.refresh_watch_list();
  // Outside a loaded object the prefix is empty, and the log then gets the bare message.
  WriteDebugLog(LocatedText(fmt, args, count));
}

std::string GetDebugLogPath() { return VmSaveRootPath("debugout.log"); }

void WriteDebugLog(std::string_view text) {
  if (IsQuietErrorMode()) return;
  // One lock covers the file and the echo, so lines from different threads do not mix. The mutex
  // is not recursive: code called below must not write to the log itself.
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::time_t now = std::time(nullptr);
  // The zeros have the same layout as a real stamp and remain if the local time cannot be found,
  // so log lines keep their shape.
  char stamp[32] = "000000_0000";
  std::tm tm{};
  if (LocalTimeOf(now, &tm)) std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M", &tm);
  // The log is read on the host, so it is kept in UTF-8 with LF line ends.
  std::string line = stamp;
  line += ' ';
  line += Cp932ToUtf8(text);
  line += '\n';
  WriteLogLine(line);
}

void SetDebugLogEcho(bool on) { g_echo = on; }

std::string FormatArgs(i32 n) {
  std::string out;
  TCallFrame* f = CurrentFrame();
  if (!f || n <= 0) return out;
  // The frame holds no more than top slots, so a larger count is cut down. With top at 3 and n at
  // 5, slots 2, 1 and 0 are read and nothing below the stack is touched.
  if (n > f->top) n = f->top;
  TValue* top = StackTop();
  for (i32 k = 0; k < n; ++k) {
    // The last value pushed is the first argument, so walking down from the top gives script
    // order.
    const TValue& v = top[-k];
    switch (v.type) {
      case kTypeInt:
        out += FormatText("%d ", {v.payload.i});
        break;
      case kTypeFloat:
        out += FormatText("%f ", {static_cast<double>(v.payload.f)});
        break;
      case kTypeString:
        // A null string adds no text but still gets its separating space below.
        if (v.payload.s) out += v.payload.s->text;  // up to its first NUL
        out += ' ';
        break;
      case kTypeIntArray:
        out += "[INT_ARRAY] ";
        break;
      case kTypeFloatArray:
        out += "[FIXED_ARRAY] ";
        break;
      case kTypeStringArray:
        out += "[STRING_ARRAY] ";
        break;
      default:
        break;
    }
  }
  return out;
}

std::string LogArgsAndStack(i32 n) {
  if (IsQuietErrorMode()) return std::string();
  std::string text = FormatArgs(n);
  if (TScriptThread* t = CurrentThread()) {
    std::string stack;
    for (i32 i = t->frame_index; i >= 0; --i) {
      const TCallFrame& f = t->frames[i];
      const char* name = FrameObjectName(f);
      stack += '\n';
      stack += FormatText("%s(%d)", {name ? name : "", f.line});
    }
    // Only the stack listing is put in lower case; the argument text before it keeps its own.
    text += SjisToLower(stack);
  }
  text += "\n-------------------";
  // Runs after the lower-casing so that stored upper-case names match too: "A.QNO(3)" is
  // "a.qno(3)" by now and becomes "a.qns(3)". The whole text is searched, so a lower-case ".qno"
  // in an argument changes as well.
  for (size_t pos = 0; (pos = text.find(".qno", pos)) != std::string::npos; pos += 4) text.replace(pos, 4, ".qns");
  WriteDebugLog(text);
  // The caller gets the text without the time stamp, which WriteDebugLog adds to its own line.
  return text;
}

void OpenDebugLog() {
  g_hooks.leave_full_screen();
  std::string path = GetDebugLogPath();
  if (!path.empty()) g_hooks.open_file(path);
}

// Null entries are ignored, which keeps each hook callable without a test; ResetScriptErrorHooks
// is the way back to a default.
void SetScriptErrorHooks(const TScriptErrorHooks& hooks) {
  if (hooks.refresh_watch_list) g_hooks.refresh_watch_list = hooks.refresh_watch_list;
  if (hooks.open_editor_at_line) g_hooks.open_editor_at_line = hooks.open_editor_at_line;
  if (hooks.get_auto_open_error_line) g_hooks.get_auto_open_error_line = hooks.get_auto_open_error_line;
  if (hooks.leave_full_screen) g_hooks.leave_full_screen = hooks.leave_full_screen;
  if (hooks.show_retry_error_box) g_hooks.show_retry_error_box = hooks.show_retry_error_box;
  if (hooks.abort_cleanup) g_hooks.abort_cleanup = hooks.abort_cleanup;
  if (hooks.show_error_box) g_hooks.show_error_box = hooks.show_error_box;
  if (hooks.set_clipboard_text) g_hooks.set_clipboard_text = hooks.set_clipboard_text;
  if (hooks.open_file) g_hooks.open_file = hooks.open_file;
}
const TScriptErrorHooks& GetScriptErrorHooks() { return g_hooks; }
void ResetScriptErrorHooks() { g_hooks = kDefaultHooks; }

}  // namespace quenor
