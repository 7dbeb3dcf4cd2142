// The five formatting boxes on the platform box interface, with their hooks and clipboard copy.
#include "files/boxes.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/box.h"
#include "platform/exit.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

std::mutex& ServicesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
BoxWindowServices g_services;
std::atomic<AbortCleanupFn> g_abort_hook{nullptr};

BoxWindowServices Services() {
  std::lock_guard<std::mutex> lock(ServicesMutex());
  return g_services;
}

enum class HookKind { kLeaveFullScreen, kPreDialog };

struct BoxKind {
  HookKind hook;
  bool clipboard;
  u32 style;
};

constexpr BoxKind kRetryError{HookKind::kLeaveFullScreen, true, kBoxRetryCancel | kBoxIconError | kBoxTopmost};
constexpr BoxKind kError{HookKind::kLeaveFullScreen, true, kBoxOk | kBoxIconError | kBoxTopmost};
constexpr BoxKind kWarning{HookKind::kPreDialog, true, kBoxOk | kBoxIconWarning | kBoxTopmost};
constexpr BoxKind kNotice{HookKind::kPreDialog, false, kBoxOk | kBoxTopmost};
constexpr BoxKind kQuestion{HookKind::kPreDialog, false, kBoxYesNo | kBoxIconQuestion};

// Hooks, raising, the caption and the clipboard touch the window: they run on the main thread
// just before the box shows, also for a box asked for on another thread, so that every box is
// shown as the main thread would show it.
int RunBox(const BoxKind& kind, const std::string& text) {
  if (kind.clipboard) {
    // The clipboard is lost when the process ends on X11 and Wayland: keep the text on stderr too.
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
  }
  return ShowBox(text, "", kind.style, [&kind, &text] {
    BoxWindowServices s = Services();
    if (kind.hook == HookKind::kLeaveFullScreen && s.leave_full_screen) s.leave_full_screen();
    if (kind.hook == HookKind::kPreDialog && s.pre_dialog) s.pre_dialog();
    if (s.raise_window) s.raise_window();
    if (kind.clipboard && s.append_clipboard) s.append_clipboard(text.c_str());
    return s.get_title ? s.get_title() : std::string();
  });
}

}  // namespace

std::string FormatBoxText(std::string_view fmt, std::initializer_list<FormatArg> args) {
  size_t n = args.size() < 4 ? args.size() : 4;
  return FormatTextList(fmt, args.begin(), n, kBoxTextMax);
}

int ShowRetryErrorBox(std::string_view fmt, std::initializer_list<FormatArg> args) {
  int r = RunBox(kRetryError, FormatBoxText(fmt, args));
  if (r == kIdRetry) return kIdRetry;
  AbortProgram();
}

int ShowErrorBox(std::string_view fmt, std::initializer_list<FormatArg> args) {
  RunBox(kError, FormatBoxText(fmt, args));
  return kIdOk;
}

int ShowWarningBox(std::string_view fmt, std::initializer_list<FormatArg> args) {
  RunBox(kWarning, FormatBoxText(fmt, args));
  return kIdOk;
}

int ShowNoticeBox(std::string_view fmt, std::initializer_list<FormatArg> args) {
  RunBox(kNotice, FormatBoxText(fmt, args));
  return kIdOk;
}

int AskYesNo(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return RunBox(kQuestion, FormatBoxText(fmt, args)) == kIdYes ? 1 : 0;
}

void SetBoxWindowServices(const BoxWindowServices& services) {
  std::lock_guard<std::mutex> lock(ServicesMutex());
  g_services = services;
}

void SetBoxAbortHook(AbortCleanupFn hook) { g_abort_hook.store(hook); }
AbortCleanupFn GetBoxAbortHook() { return g_abort_hook.load(); }

namespace {
void RunAbortHookThenExit() {
  if (AbortCleanupFn hook = g_abort_hook.load()) hook();
  RunExitHandlersAndExit(-1);
}
}  // namespace

void AbortProgram() { RunAbortOnMainThread(&RunAbortHookThenExit); }

}  // namespace quenor
