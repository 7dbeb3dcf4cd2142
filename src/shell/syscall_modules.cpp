// The one list of system-call modules: every family registers its own keys from here.
#include "shell/syscall_modules.h"

#include "audio/channels.h"
#include "audio/movie.h"
#include "graphics/image_cache.h"
#include "graphics/page_calls.h"
#include "graphics/pixel_calls.h"
#include "graphics/sprite.h"
#include "graphics/sprite_motion.h"
#include "graphics/text/font_calls.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "graphics/transform.h"
#include "graphics/view_calls.h"
#include "mahjong/syscalls.h"
#include "shell/dialog_settings.h"
#include "shell/input.h"
#include "shell/requests.h"
#include "shell/save_file.h"
#include "shell/user_settings.h"
#include "vm/lib_calls.h"
#include "vm/sys_core.h"
#include "vm/thread.h"

namespace quenor {

// Fills the dispatcher by calling the registration function of each engine module in turn. It
// holds no keys, handlers or state itself: a module such as the user settings passes its own key
// and handler pairs on to RegisterSyscall. A new module needs both its header above and a call in
// this body, since a handler whose registration function is not called has no key to be reached
// by.
void RegisterAllSyscalls() {
  // One line per module, in the order of the subsystems.
  RegisterDispatcherSyscalls();
  RegisterVmCoreSyscalls();
  RegisterBoxSyscalls();
  RegisterNumberSyscalls();
  RegisterArraySyscalls();
  RegisterStringSyscalls();
  RegisterRegistrySyscalls();
  RegisterEngineSyscalls();
  RegisterTextFileSyscalls();
  RegisterVariableSyscalls();
  RegisterDialogSyscalls();
  RegisterDateSyscalls();
  RegisterImageSyscalls();
  RegisterSpriteSyscalls();
  RegisterSpriteMotionSyscalls();
  RegisterFontSyscalls();
  RegisterPageSyscalls();
  RegisterViewSyscalls();
  RegisterPixelSyscalls();
  RegisterTransformSyscalls();
  RegisterMessageTextSyscalls();
  RegisterTextCommandSyscalls();
  RegisterBacklogSyscalls();
  RegisterAudioSyscalls();
  RegisterMovieSyscalls();
  RegisterSystemModeSyscalls();
  RegisterSaveSyscalls();
  // Registering only hands over a table of handlers and reads no setting, so it does not depend on
  // LoadUserSettings having run.
  RegisterUserSettingsSyscalls();
  RegisterSettingDialogSyscalls();
  RegisterInputSyscalls();
  RegisterMahjongSyscalls();
}

}  // namespace quenor
