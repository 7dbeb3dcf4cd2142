// The system calls of the engine's dialogs: the font choice, the configuration dialog and the
// voice-setup tables.
#include "shell/call_args.h"
#include "shell/dialog_pages.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"

namespace quenor {

namespace {

using shell_args::Int;
using shell_args::Result;
using shell_args::Text;

// The face and pitch given become the message font's (as font_set does); the choice, or that
// face after Cancel, is the result.
i32 FontSelectDialog(i32 argc, bool) {
  SetMessageFont(Text(argc, 1).c_str(), Int(argc, 2));
  OpenFontDialog();
  StackPushString(GetMessageFontName());
  return 0;
}

i32 ConfigDialog(i32, bool) {
  OpenConfigDialog();
  return Result(0);
}

}  // namespace

void RegisterSettingDialogSyscalls() {
  RegisterSyscall(0x95FF28F2, FontSelectDialog, TSyscallKind::kPlain);
  RegisterSyscall(0x4EA2D1FC, ConfigDialog, TSyscallKind::kPlain);
  RegisterVoiceSetupSyscalls();
}

void ResetSettingDialogsForTests() {
  ResetVoiceSetupTables();
  ResetDialogServicesForTests();
}

}  // namespace quenor
