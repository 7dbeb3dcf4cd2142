// The program's platform set-up: SDL video, the box and dialog backends for the display, the menu
// bar, sound, movies.
#include "platform/sdl/sdl_platform.h"

#include "platform/menu.h"
#include "platform/movie.h"
#include "platform/sdl/box_imgui.h"
#include "platform/sdl/dialog_imgui.h"
#include "platform/sdl/display_sdl.h"
#include "platform/sdl/entry_dialog.h"
#include "platform/sdl/joystick_sdl.h"
#include "platform/sdl/menu_bar_imgui.h"
#include "platform/sdl/playback.h"
#include "platform/sdl/save_dialogs_imgui.h"
#include "platform/sdl/window_sdl.h"
#include "platform/sound.h"

namespace quenor {

bool InstallSdlPlatform() {
  if (!InstallSdlWindowBackend()) return false;
  InstallInWindowBoxBackend();
  InstallInWindowTextEntryBackend();
  InstallInWindowSaveDialogs();
  InstallInWindowDialogBackend();
  SetMenuBackend(GetImGuiMenuBackend());
  InstallSdlDisplayBackend();
  InstallSdlJoystickBackend();
  SetSoundOutput(GetSdlSoundOutput());
  SetMovieBackend(GetFfmpegMovieBackend());
  return true;
}

bool InstallPlaybackScript(const std::string& path, std::string* error) { return InstallPlayback(path, error); }

}  // namespace quenor
