// Message boxes for scripts: four button sets crossed with four icons, the text made of all the
// call's arguments; the error boxes also log their arguments and the call stack.
#include <string>

#include "files/main_window.h"
#include "graphics/compositor.h"
#include "platform/box.h"
#include "platform/window.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

using namespace lib;

// 1 for OK, Yes or Retry in the boxes that offer a choice; the OK-only boxes answer 0.
i32 Agreed(u32 style, int result) {
  switch (style & kBoxButtonMask) {
    case kBoxOkCancel: return result == kBoxResultOk ? 1 : 0;
    case kBoxYesNo: return result == kBoxResultYes ? 1 : 0;
    case kBoxRetryCancel: return result == kBoxResultRetry ? 1 : 0;
    default: return 0;
  }
}

// Skip mode off, the frame composed so that the screen shows the current state behind the
// box, then the box owned by the main window (not topmost, nothing on the clipboard).
int ShowScriptBox(i32 argc, u32 style) {
  SetSkipMode(0);
  ComposeFrame();
  const std::string text = CutText(FormatArgs(argc));
  RunPreDialogHook();
  if (const WindowId w = GetMainWindow()) RaiseAppWindow(w);
  return ShowBox(text, GetMainWindowTitle(), style);
}

template <u32 kStyle>
i32 SysMsgBox(i32 argc, bool) {
  return PushInt(Agreed(kStyle, ShowScriptBox(argc, kStyle)));
}

template <u32 kStyle>
i32 SysMsgBoxError(i32 argc, bool) {
  // The quiet release mode shows and logs nothing; the boxes with a choice answer as agreed.
  if (GetScriptErrorMode() == 1) return PushInt((kStyle & kBoxButtonMask) == kBoxOk ? 0 : 1);
  LogArgsAndStack(argc);
  const int r = ShowScriptBox(argc, kStyle);
  // A hook run while the box was up may have turned skip mode on again.
  SetSkipMode(0);
  return PushInt(Agreed(kStyle, r));
}

}  // namespace

void RegisterBoxSyscalls() {
  const TLibEntry entries[] = {
      {"msgbox_ok", SysMsgBox<kBoxOk>},
      {"msgbox_okcancel", SysMsgBox<kBoxOkCancel>},
      {"msgbox_yesno", SysMsgBox<kBoxYesNo>},
      {"msgbox_retrycancel", SysMsgBox<kBoxRetryCancel>},
      {"msgbox_warning", SysMsgBox<kBoxOk | kBoxIconWarning>},
      {"msgbox_warning_okcancel", SysMsgBox<kBoxOkCancel | kBoxIconWarning>},
      {"msgbox_warning_yesno", SysMsgBox<kBoxYesNo | kBoxIconWarning>},
      {"msgbox_question", SysMsgBox<kBoxOk | kBoxIconQuestion>},
      {"msgbox_question_okcancel", SysMsgBox<kBoxOkCancel | kBoxIconQuestion>},
      {"msgbox_question_yesno", SysMsgBox<kBoxYesNo | kBoxIconQuestion>},
      {"msgbox_question_retrycancel", SysMsgBox<kBoxRetryCancel | kBoxIconQuestion>},
      {"msgbox_error", SysMsgBoxError<kBoxOk | kBoxIconError>},
      {"msgbox_error_okcancel", SysMsgBoxError<kBoxOkCancel | kBoxIconError>},
      {"msgbox_error_yesno", SysMsgBoxError<kBoxYesNo | kBoxIconError>},
      {"msgbox_error_retrycancel", SysMsgBoxError<kBoxRetryCancel | kBoxIconError>},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
