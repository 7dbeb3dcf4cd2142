// The small dialogs scripts open: the volume and speed settings and the one-line text entry.
#include "files/accessors.h"
#include "files/platform_helpers.h"
#include "platform/text_entry.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"

namespace quenor {
namespace {

using namespace lib;

i32 SysVolumeConfigDialog(i32, bool) {
  GetLibraryServices().show_volume_dialog();
  return PushInt(0);
}

i32 SysSpeedConfigDialog(i32, bool) {
  GetLibraryServices().show_speed_dialog();
  return PushInt(0);
}

i32 SysEnterStringDialog(i32 argc, bool) {
  TextEntryRequest r;
  r.caption = GetTitleBar();
  r.prompt = CutText(ArgText(argc, 1));
  r.initial = CutText(ArgText(argc, 2));
  r.max_bytes = kWorkTextMax;
  r.can_cancel = false;  // OK is the only way out
  // Japanese is typed through the input method while the dialog is open.
  EnableIme();
  const std::string answer = AskTextEntry(r).value_or(std::string());
  DisableIme();
  return PushText(answer);
}

}  // namespace

void RegisterDialogSyscalls() {
  const TLibEntry entries[] = {
      {"volume_config_dialog", SysVolumeConfigDialog},
      {"speed_config_dialog", SysSpeedConfigDialog},
      {"enter_string_dialog", SysEnterStringDialog},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
