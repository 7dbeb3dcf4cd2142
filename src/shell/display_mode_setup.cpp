// The display modes wired into the engine: the runtime's, the dispatcher's, the library's, the
// accessors', the view calls', the movies' and the interpreter host's slots, and start-up's
// display steps.
#include "audio/movie.h"
#include "files/accessors.h"
#include "files/env.h"
#include "graphics/view_calls.h"
#include "platform/window.h"
#include "shell/command_hook.h"
#include "shell/display_mode.h"
#include "shell/engine_host.h"
#include "shell/lifecycle.h"
#include "shell/startup.h"
#include "vm/lib_calls.h"
#include "vm/sys_core.h"

namespace quenor {
namespace {

void Switch(i32 on) { SetFullScreen(on != 0 ? 1 : 0); }

// The topmost setter as the display layer calls it: -1 puts the player's setting back.
i32 Topmost(i32 flag) { return SetTopmost(flag == -1 ? GetTopmost() : flag); }

}  // namespace

void InstallDisplayModeServices() {
  TRuntimeServices rs;
  rs.set_full_screen = &Switch;
  rs.is_full_screen = &IsFullScreen;
  rs.reapply_screen_mode = &ReapplyScreenMode;
  rs.full_screen_frequency = &GetFullScreenRefreshRate;
  rs.full_screen_depth = &GetFullScreenBits;
  SetRuntimeServices(rs);
  TDispatcherServices ds;
  ds.set_full_screen = &Switch;
  ds.is_full_screen = &IsFullScreen;
  SetDispatcherServices(ds);
  TLibraryServices lib;
  lib.set_shrink_level = &SetShrinkLevel;
  lib.reapply_screen_mode = &ReapplyScreenMode;
  SetLibraryServices(lib);
  SetFullScreenFitHook(&SetFullScreenFitValue);
  TEngineHostServices host;
  host.update_full_screen_menu_reveal = &UpdateFullScreenMenuRevealFromPointer;
  SetEngineHostServices(host);
  TViewDisplayHooks view;
  view.fullScreenWidth = &GetFullScreenWidth;
  view.fullScreenHeight = &GetFullScreenHeight;
  view.setGameSize = &SetGameSize;
  SetViewDisplayHooks(view);
  SetPlaceMovieWindowsHook(&PlaceMovieWindows);
}

void ConfigureDisplayAtStartup(i32 screen_class, bool status_bar) {
  SetFreeResize(GetEnvInt("FREEFIXCLIENTAREA", 0));
  SetTopmostHandler(&Topmost);
  SetShrinkLevel(ComputeShrinkLevel(GetClientWidth(), GetRegSyukusyou(), GetScreenRect().w));
  SetMonitorClass(GetDetectWideMonitor() != 0 ? screen_class : 0);
  if (const i32 w = ClampStoredWidth(GetRegWidth3())) SetFullScreenWidth(w);
  if (const i32 h = ClampStoredHeight(GetRegHeight3())) SetFullScreenHeight(h);
  SetGameSize(GetClientWidth(), GetClientHeight(), status_bar ? 1 : 0);
  SetFullScreenFormat(GetFullScFreq(), GetFullScBits());
  SetFullScreenToggleHandler(&LeaveFullScreen);
  SetWindowedToggleHandler(&EnterFullScreen);
  if (GetEnvInt("ZEBMENU", 0) != 0) SetFullScreenKey(VK_F2);
  UpdateMenuRevealHeight();
}

}  // namespace quenor
