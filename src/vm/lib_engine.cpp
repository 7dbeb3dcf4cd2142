// Engine values and platform calls for scripts: the front page, the shrink level, the click
// repeat guard, the development-mode and setting getters, the wallpaper, file drops and web pages.
#include "files/accessors.h"
#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "files/settings.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "platform/opener.h"
#include "platform/sjis.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

using namespace lib;

bool g_drop_accept = false;

i32 SysGetFrontbuffer(i32, bool) { return PushInt(static_cast<i32>(ScriptHandleOfPage(GetFrontPage()))); }

i32 SysSetFrontbuffer(i32 argc, bool) {
  const u32 previous = ScriptHandleOfPage(GetFrontPage());
  const u32 handle = static_cast<u32>(ArgInt(argc, 1, 0));
  if (IsPageMissing(handle)) {
    ReportScriptError(SJ("set_frontbuffer : ページが存在しません"));
  } else {
    // The grids' references move to the new front page, which is marked dirty as a whole.
    ChangeFrontPage(PageFromHandle(handle));
    GetLibraryServices().reapply_screen_mode();
  }
  return PushInt(static_cast<i32>(previous));
}

i32 SysWindowShrinkLevel(i32 argc, bool) {
  const i32 stored = GetRegSyukusyou();
  if (argc >= 1) {
    i32 level = ArgInt(argc, 1, 0);
    level = level < 0 ? 0 : level > 1 ? 2 : level;
    if (level != stored) {
      WriteSettingInt(GetRegGlobal(), GetRegLocal(), "RegSyukusyou", level);
      GetLibraryServices().set_shrink_level(GetRegSyukusyou());
      GetLibraryServices().reapply_screen_mode();
    }
  }
  return PushInt(stored);
}

i32 SysInputRepeatGuard(i32 argc, bool) {
  // The mask stands in the second argument position (the first is not read); without it the
  // filter guards the decide code (mask 1).
  GetLibraryServices().arm_click_repeat_filter(argc >= 2 ? ArgInt(argc, 2, 1) : 1);
  return PushInt(0);
}

i32 SysIsDevMode(i32, bool) { return PushInt(GetScriptErrorMode() != 1 ? 1 : 0); }
i32 SysClientWidth(i32, bool) { return PushInt(GetClientWidth()); }
i32 SysClientHeight(i32, bool) { return PushInt(GetClientHeight()); }

template <int (*kGetter)()>
i32 SysDevSetting(i32, bool) {
  return PushInt(IsQuietErrorMode() ? 0 : kGetter());
}

i32 SysSetWallpaper(i32 argc, bool) {
  const i32 style = ArgInt(argc, 2, 0);
  return PushInt(SetDesktopWallpaper(ArgText(argc, 1).c_str(), style == 1 || style == 2 ? style : 0));
}

i32 SysDropAccept(i32 argc, bool) {
  // The window always hears of drops; the command hook keeps a dropped file only while the
  // flag is on.
  g_drop_accept = ArgInt(argc, 1, 0) != 0;
  if (g_drop_accept) ClearDroppedFileName();
  return PushInt(0);
}

i32 SysDroppedFile(i32, bool) { return PushText(GetDroppedFileName()); }

i32 SysOpenUrl(i32 argc, bool) {
  RunLeaveFullScreenHook();
  // The address always follows the scheme, so it can never read as an option of the opener.
  OpenWithDesktop(Cp932ToUtf8("http://" + ArgText(argc, 1)));
  return PushInt(0);
}

}  // namespace

bool IsDropAccepted() { return g_drop_accept; }

void RegisterEngineSyscalls() {
  const TLibEntry entries[] = {
      {"get_frontbuffer", SysGetFrontbuffer},
      {"set_frontbuffer", SysSetFrontbuffer},
      {"window_shrink_level", SysWindowShrinkLevel},
      {"input_repeat_guard", SysInputRepeatGuard},
      {"is_dev_mode", SysIsDevMode},
      {"client_width", SysClientWidth},
      {"client_height", SysClientHeight},
      {"get_reprot_no_voice", SysDevSetting<GetReprotNoVoice>},
      {"get_reprot_no_pic", SysDevSetting<GetReprotNoPic>},
      {"get_log_no_voice", SysDevSetting<GetLogNoVoice>},
      {"get_log_no_pic", SysDevSetting<GetLogNoPic>},
      {"set_wallpaper", SysSetWallpaper},
      {"drop_accept", SysDropAccept},
      {"dropped_file", SysDroppedFile},
      {"open_url", SysOpenUrl},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
