// The main window's command hook: the close box, function keys, menu commands, dropped
// scripts, the compiler's answers and the external quit; the menu's checks and greys.
#include "shell/command_hook.h"

#include <string>

#include "files/accessors.h"
#include "files/boxes.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/lifecycle.h"
#include "shell/menus.h"
#include "shell/requests.h"
#include "shell/service_slots.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

// Answers the main window's messages: MainCommandHook picks a handler for each message, and a
// nonzero return claims it. The handlers mostly post requests to the running program, call shell
// functions or run an entry of g_services, which may be unset. g holds the state that lasts
// between messages. Three of its fields cache env keys whose first read also edits the menu, so
// ApplyStartupMenuEdits has to run once the menu exists. SyncMenuState works out checks and greys
// again whenever a menu is about to open.
struct HookState {
  i32 topmost = 0;
  bool hidden_mode = false;  // BRANTELMENU: the bar shows only while the menu is used
  // Set while the exit question is open and cleared only by a No; after a Yes it stays set, so a
  // later WM_CLOSE does nothing on this path.
  bool closing = false;
  i64 last_menu = 0;
  i32 compile_finished = 0;
  int help_none = -1;  // HELP_FILE is "none": -1 not read yet
  // This and fn_disabled use the same three states as help_none: -1 unread, 0 no, 1 yes.
  int capture_disabled = -1;
  int fn_disabled = -1;
};
HookState g;
TCommandHookServices g_services;

int Env(const char* key) { return GetEnvInt(key, 0); }
i32 ReadInt(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void WriteInt(const char* name, i32 v) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, v); }

// The first reads of three env keys edit the menu, as start-up does.
bool HelpFileIsNone() {
  // The cache makes the deletions below run once. A missing HELP_FILE reads as "none", so it
  // removes both help items too.
  if (g.help_none < 0) {
    const std::string f = GetEnvString("HELP_FILE", "none");
    g.help_none = SjisCompareNoCase(f, "none") == 0 ? 1 : 0;
    if (g.help_none) {
      DeleteMenuItem(kCmdHelpFile);
      DeleteMenuItem(kCmdHelpRequest);
    }
  }
  return g.help_none == 1;
}
bool CaptureDisabled() {
  if (g.capture_disabled < 0) {
    g.capture_disabled = Env("CAPTUREDISABLE") == 1 ? 1 : 0;
    if (g.capture_disabled) EnableMenuItem(kCmdCapture, false);
  }
  return g.capture_disabled == 1;
}
bool FnDisabled() {
  if (g.fn_disabled < 0) {
    // Only the value 1 counts here; any other number leaves the keys and menu items in place.
    g.fn_disabled = Env("FNDISABLE") == 1 ? 1 : 0;
    if (g.fn_disabled)
      for (u32 id : {kCmdAutoPlay, kCmdReadSkip, kCmdSkipAll, kCmdConfig}) DeleteMenuItem(id);
  }
  return g.fn_disabled == 1;
}

// Without the service the answer is 0, so saving is refused rather than allowed.
i32 CanSaveNow() { return g_services.can_save_now ? g_services.can_save_now() : 0; }
bool IsFull() {
  const auto fn = GetRuntimeServices().is_full_screen;
  return fn && fn() != 0;
}

// Shared by keys and menu: F6 and kCmdAutoPlay pass 3, F7 and kCmdReadSkip pass 2, F8 and
// kCmdSkipAll pass 4.
void SkipMode(i32 mode) {
  shell_slots::Run(g_services.press_skip_button);
  SetSkipMode(mode);
}

void OpenHelpFile() {
  if (HelpFileIsNone()) return;
  RunLeaveFullScreenHook();
  // The temporary string lives until this statement ends, so the pointer is valid during the call
  // but must not be kept by the service.
  shell_slots::Run(g_services.open_file, GetEnvString("HELP_FILE", "none").c_str());
}

void CloseWindow() {
  // A nonzero GUIEXITDLG leaves the exit question to whoever handles the request; nothing is saved
  // or asked here.
  if (Env("GUIEXITDLG") != 0) {
    PostRequestIfAccepted(kRequestClose);
    return;
  }
  // A second WM_CLOSE arriving while the question is open ends here instead of asking twice.
  if (g.closing) return;
  g.closing = true;
  // Saving comes before the answer, so the No path has to put the exit marks back.
  SaveSettingsAtExit();
  if (AskYesNo(SJ("終了してよろしいですか？"))) {
    ReleaseAfterCloseConfirmed();
    return;
  }
  // The run counts as unfinished again.
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "AbnormalTerminateFlg", "1");
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), "WinStat", "0");
  g.closing = false;
}

void KeyDown(u32 vk) {
  if (Env("ZEBMENU")) {
    // F9 is tested before the remap because F3 becomes F9 there. Tested afterwards, F3 would also
    // post kRequestPrevChoice instead of reaching the VK_F9 case below.
    if (vk == VK_F9) {
      PostRequestIfAccepted(kRequestPrevChoice);
      return;
    }
    vk = RemapZebKey(vk);
  }
  switch (vk) {
    case 'C':
      if (!IsQuietErrorMode() && g_services.page_source_text)
        CopyTextToClipboard((g_services.page_source_text() + "\r\n\r\n").c_str());
      break;
    case VK_F1: OpenHelpFile(); break;
    case VK_F2:
      // The key has no greyed state to hold it back, so it asks here; the menu's save command
      // relies on the greying done by SyncMenuState.
      if (CanSaveNow()) PostRequestIfAccepted(kRequestSaveScreen);
      break;
    case VK_F3: PostRequestIfAccepted(kRequestLoadScreen); break;
    case VK_F5:
      // IsFull comes first, so in full screen CaptureDisabled is not called and its first read,
      // with the menu edit, waits.
      if (!IsFull() && !CaptureDisabled()) shell_slots::Run(g_services.save_screen_capture);
      break;
    case VK_F6:
      if (!FnDisabled()) SkipMode(3);
      break;
    case VK_F7:
      if (!FnDisabled()) SkipMode(2);
      break;
    case VK_F8:
      if (!FnDisabled()) SkipMode(4);
      break;
    case VK_F9:
      // The request goes out when NOCONFIG is nonzero; kCmdConfig uses the same test.
      if (!FnDisabled() && Env("NOCONFIG")) PostRequestIfAccepted(kRequestConfig);
      break;
    case VK_F11:
      // Outside quiet error mode the editor opens at the script line being run; in quiet mode the
      // key becomes a request.
      if (!IsQuietErrorMode()) shell_slots::Run(g_services.open_editor_at_line, GetCurrentSourceName(), GetCurrentSourceLine());
      else PostRequestIfAccepted(kRequestEditor);
      break;
    case VK_F12: PostRequestIfAccepted(kRequestHelp); break;
    default: break;
  }
}

void SysKeyDown(u32 vk, i64 lParam) {
  // Windows sends Alt and F10 as WM_SYSKEYDOWN, so they are caught here. The message is not
  // claimed, so default handling can still enter the menu that was just shown.
  if (g.hidden_mode && !IsMenuBarShown() && (vk == VK_MENU || vk == VK_F10)) {
    SetMenuBarShown(true);
    return;
  }
  // Any one of these keys, when nonzero, turns off both Alt shortcuts below.
  if (Env("VUKAMENU") || Env("ZEBMENU") || Env("NOSAVEAS") || Env("YOXMENU")) return;
  // Bit 29 of lParam is set while Alt is held; F10 pressed alone arrives in this message without
  // it.
  const bool alt = (lParam & (1LL << 29)) != 0;
  if (alt && vk == VK_F2) PostRequestIfAccepted(kRequestSaveDialog);
  if (alt && vk == VK_F3) PostRequestIfAccepted(kRequestLoadDialog);
}

void MovieMethod(i32 m) {
  // The stored value is what SyncMenuState reads back for the movie checks; the service passes the
  // same choice to the player.
  WriteInt("MoviePlayMethod", m);
  shell_slots::Run(g_services.set_movie_play_method, m);
}

// Returns 1 when the command claims the message.
int Command(WindowId window, u32 id) {
  // Only kCmdExit claims the message; the other ids return 0 even when they were handled.
  switch (id) {
    // Posting WM_CLOSE sends the menu's exit through CloseWindow, the same path as the close box.
    case kCmdExit: PostWindowMessage(window, WM_CLOSE, 0, 0); return 1;
    case kCmdFullScreen: SwitchScreenMode(1); break;
    case kCmdWindow: SwitchScreenMode(0); break;
    case kCmdAbout:
    case kCmdSpeedDialog:
    case kCmdVolumeDialog:
    case kCmdFontDialog:
    case kCmdVoiceDialog:
    case kCmdUserSupport:
    case kCmdExtraDialog: shell_slots::Run(g_services.run_dialog, id); break;
    case kCmdScreenOption:
      RunPreDialogHook();
      shell_slots::Run(g_services.run_dialog, id);
      // Applies the stored flag again after the dialog without changing it.
      SetTopmost(g.topmost);
      break;
    case kCmdCapture: shell_slots::Run(g_services.save_screen_capture); break;
    case kCmdSkipAll: SkipMode(4); break;
    case kCmdReadSkip: SkipMode(2); break;
    case kCmdAutoPlay: SkipMode(3); break;
    case kCmdSave: PostRequestIfAccepted(kRequestSaveScreen); break;
    case kCmdLoad:
      // While a load-screen request is the one being delivered, choosing Load again does not queue
      // another.
      if (GetDeliveredRequest() != kRequestLoadScreen) PostRequestIfAccepted(kRequestLoadScreen);
      break;
    case kCmdSaveAs: PostRequestIfAccepted(kRequestSaveDialog); break;
    case kCmdLoadFrom: PostRequestIfAccepted(kRequestLoadDialog); break;
    case kCmdBacklog:
      // A Page Up press and release, as the keyboard gives it.
      PostWindowMessage(window, WM_KEYDOWN, VK_PRIOR, 1);
      // Bits 30 and 31 mark a key that was down and is now released, with a repeat count of 1:
      // 0xC0000001. The unsigned shifts keep bit 31 from becoming a sign.
      PostWindowMessage(window, WM_KEYUP, VK_PRIOR, static_cast<i64>((1ull << 30) | (1ull << 31) | 1));
      break;
    case kCmdBackToTitle: AskReturnToTitle(); break;
    case kCmdHelpFile: OpenHelpFile(); break;
    case kCmdTopmost: SetTopmost(g.topmost ? 0 : 1); break;
    case kCmdConfig:
      if (Env("NOCONFIG")) PostRequestIfAccepted(kRequestConfig);
      else GetLoadSaveDisable();
      break;
    case kCmdOpenLog: OpenDebugLog(); break;
    // Switching on restores the env value rather than 1: with JOYUSE 2 the setting goes 0, 2, 0.
    // With JOYUSE 0 it stays off.
    case kCmdJoystick: SetJoyUse(GetJoyUse() ? 0 : GetEnvInt("JOYUSE", 0)); break;
    case kCmdMovieOff: MovieMethod(0); break;
    case kCmdMovieMci: MovieMethod(1); break;
    case kCmdMovieGraph: MovieMethod(2); break;
    case kCmdHelpRequest: PostRequestIfAccepted(kRequestHelp); break;
    case kCmdQuickSave: PostRequestIfAccepted(kRequestQuickSave); break;
    case kCmdQuickLoad: PostRequestIfAccepted(kRequestQuickLoad); break;
    case kCmdPrevChoice: PostRequestIfAccepted(kRequestPrevChoice); break;
    case kCmdNextChoice: PostRequestIfAccepted(kRequestNextChoice); break;
    case kCmdWideMode: {
      // Flips 0 and 1. The new value is stored before the request is posted, and the check is set
      // here because SyncMenuState leaves this item alone.
      const i32 wide = 1 - ReadInt("WideMode", 0);
      WriteInt("WideMode", wide);
      CheckMenuItem(kCmdWideMode, wide == 1);
      DrawMenuBar();
      PostRequestIfAccepted(kRequestWideMode);
      break;
    }
    default:
      // Both ranges rely on consecutive ids: 40020 gives difficulty 2, and 40024 gives speed 1.
      if (id >= kCmdDifficulty0 && id <= kCmdDifficulty0 + 4) SetNanido(static_cast<int>(id - kCmdDifficulty0));
      else if (id >= kCmdSpeed0 && id <= kCmdSpeed0 + 3) SetGameSpeed(static_cast<int>(id - kCmdSpeed0));
      break;
  }
  return 0;
}

void DroppedFiles(u64 drop) {
  const std::vector<std::string> files = GetDroppedFiles(drop);
  if (!files.empty()) {
    // Only the first file of a drop is used. Its name is stored because the compiler's answer
    // arrives later as a separate message and looks it up again.
    SetDroppedFileName(files[0].c_str());
    const std::string name = GetDroppedFileName();
    const size_t dot = SjisFindLast(name, '.');
    // The extension keeps its dot. A name without one gives an empty extension, and a dot in a
    // folder name gives something like ".b\file"; neither matches, so the drop is ignored.
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (SjisCompareNoCase(ext, ".qns") == 0 || SjisCompareNoCase(ext, ".txt") == 0) {
      shell_slots::Run(g_services.stop_movie);
      shell_slots::Run(g_services.compile_dropped_script, name.c_str());
    } else {
      ClearDroppedFileName();
    }
  }
  // Frees the drop's memory on every path. It must come last, since the handle is invalid
  // afterwards.
  DragFinish(drop);
}

}  // namespace

int MainCommandHook(WindowId window, u32 msg, u64 wParam, i64 lParam) {
  switch (msg) {
    case WM_CLOSE: CloseWindow(); return 1;
    // The default hit test is run here and its answer handed over as the hook's result, because
    // the message is claimed.
    case WM_NCHITTEST: SetHookResult(static_cast<i32>(DefWindowProc(window, msg, wParam, lParam))); return 1;
    case WM_KEYDOWN: KeyDown(static_cast<u32>(wParam)); return 0;
    case WM_SYSKEYDOWN: SysKeyDown(static_cast<u32>(wParam), lParam); return 0;
    // The low word holds the command id; the high word only tells where the command came from.
    case WM_COMMAND: return Command(window, LoWord(wParam));
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of this wParam itself, so they are masked off before
      // comparing.
      const u64 sc = wParam & 0xFFF0;
      // Auto mode and joystick play can go on without keyboard or mouse input, which Windows takes
      // for idleness; claiming the message keeps the screen on.
      if ((sc == SC_MONITORPOWER || sc == SC_SCREENSAVE) && (IsAutoMode() || GetJoyUse())) {
        SetHookResult(1);
        return 1;
      }
      return 0;
    }
    case WM_INITMENU: SyncMenuState(); return 0;
    case WM_MENUSELECT:
      g.last_menu = lParam;
      // A zero lParam means the menu has closed: it carries the menu handle while an item is
      // selected.
      if (g.hidden_mode && lParam == 0 && IsMenuBarShown()) SetMenuBarShown(false);
      return 0;
    case WM_DROPFILES: DroppedFiles(wParam); return 0;
    case kMsgCompileSucceeded:
      // Both answers set this flag, so it tells that the compiler is done, not that it succeeded.
      g.compile_finished = 1;
      // The running script is ended only in drop mode 2 and only when a dropped file started the
      // compile; a failed compile clears the name and leaves the script running.
      if (g_services.is_drop_accepted && g_services.is_drop_accepted() == 2 && GetDroppedFileName()[0]) {
        EndAllThreads();
        shell_slots::Run(g_services.stop_movie);
      }
      return 0;
    case kMsgCompileFailed:
      ClearDroppedFileName();
      g.compile_finished = 1;
      return 0;
    case kMsgExternalQuit: ReleaseOnExternalQuit(); return 1;
    default: return 0;  // WM_SIZE, WM_TIMER and the rest: nothing to do here
  }
}

void SyncMenuState() {
  const bool full = IsFull();
  CheckMenuItem(kCmdFullScreen, full);
  CheckMenuItem(kCmdWindow, !full);
  EnableMenuItem(kCmdCapture, !full);
  // Saving needs both the service's consent and input that is not disabled; one result drives all
  // three save items.
  const bool can_save = CanSaveNow() != 0 && QueryInputDisabled() == 0;
  for (u32 id : {kCmdSave, kCmdSaveAs, kCmdQuickSave}) EnableMenuItem(id, can_save);
  CheckMenuItem(kCmdTopmost, g.topmost != 0);
  EnableMenuItem(kCmdNextChoice, IsNextChoiceEnabled() != 0);
  EnableMenuItem(kCmdPrevChoice, IsPrevChoiceEnabled() != 0);
  // With nothing stored the method counts as 2, so kCmdMovieGraph is checked.
  const i32 movie = ReadInt("MoviePlayMethod", 2);
  CheckMenuItem(kCmdMovieOff, movie == 0);
  CheckMenuItem(kCmdMovieMci, movie == 1);
  CheckMenuItem(kCmdMovieGraph, movie == 2);
  // Every item is set or cleared, so the check of the previous choice disappears.
  for (int i = 0; i <= 4; ++i) CheckMenuItem(kCmdDifficulty0 + i, GetNanido() == i);
  for (int i = 0; i <= 3; ++i) CheckMenuItem(kCmdSpeed0 + i, GetGameSpeed() == i);
  DrawMenuBar();
}

i32 SetTopmost(i32 flag) {
  const i32 old = g.topmost;
  if (flag == 0 || flag == 1) {
    // Stored before the service runs, so GetTopmost already gives the new flag inside it.
    g.topmost = flag;
    shell_slots::Run(g_services.apply_topmost, flag);
  }
  return old;
}
i32 GetTopmost() { return g.topmost; }

u32 RemapZebKey(u32 vk) {
  // Meant for a single pass: F2 and F4 swap, so applying it twice would undo them.
  switch (vk) {
    case VK_F1: return VK_F12;
    case VK_F2: return VK_F4;
    case VK_F3: return VK_F9;
    case VK_F4: return VK_F2;
    case VK_F5: return VK_F3;
    case VK_F12: return VK_F10;
    default: return vk;
  }
}

void ApplyStartupMenuEdits() {
  // Called for the menu edits of its first read; the answer is not needed here. CaptureDisabled
  // and FnDisabled below are used the same way.
  HelpFileIsNone();
  if (GetLoadSaveDisable() == 1)
    for (u32 id : {kCmdSave, kCmdSaveAs, kCmdLoad, kCmdLoadFrom}) EnableMenuItem(id, false);
  if (Env("NOSAVEAS") == 1) {
    DeleteMenuItem(kCmdSaveAs);
    DeleteMenuItem(kCmdLoadFrom);
  }
  // Either key alone keeps the item; it goes only when both are 0.
  if (Env("YOXMENU") == 0 && Env("RETLASTSEL_ENABLE") == 0) DeleteMenuItem(kCmdPrevChoice);
  if (Env("FONTSEL") == 0) DeleteMenuItem(kCmdFontDialog);
  if (Env("VOICESEL") == 0) DeleteMenuItem(kCmdVoiceDialog);
  // The saved JoyUse acts as a switch and the env key supplies the value: JOYUSE 2 with a saved 1
  // gives 2, with a saved 0 gives 0.
  if (Env("JOYUSE") == 0) DeleteMenuItem(kCmdJoystick);
  else SetJoyUse(ReadInt("JoyUse", 0) != 0 ? Env("JOYUSE") : 0);
  // A start in full screen puts off this first read until F5 is pressed in a window.
  if (!IsFull()) CaptureDisabled();
  FnDisabled();
  LoadMoviePlayMethod();
  if (Env("WIDEMODEMENU") == 0) DeleteMenuItem(kCmdWideMode);
  if (ReadInt("WideMode", 0) != 0) CheckMenuItem(kCmdWideMode, true);
  SetFullScreenFit(-1);
  if (IsQuietErrorMode()) DeleteMenuItem(kCmdOpenLog);
}

void SetMenuBarHiddenMode(bool on) {
  g.hidden_mode = on;
  SetMenuBarShown(!on);
}
bool IsMenuBarHiddenMode() { return g.hidden_mode; }

void SetCommandHookServices(const TCommandHookServices& s) {
  // Entries are taken over one by one, so a new field of TCommandHookServices needs its own line
  // here or stays unset.
  shell_slots::Take(g_services.can_save_now, s.can_save_now);
  shell_slots::Take(g_services.press_skip_button, s.press_skip_button);
  shell_slots::Take(g_services.save_screen_capture, s.save_screen_capture);
  shell_slots::Take(g_services.open_file, s.open_file);
  shell_slots::Take(g_services.open_editor_at_line, s.open_editor_at_line);
  shell_slots::Take(g_services.page_source_text, s.page_source_text);
  shell_slots::Take(g_services.compile_dropped_script, s.compile_dropped_script);
  shell_slots::Take(g_services.is_drop_accepted, s.is_drop_accepted);
  shell_slots::Take(g_services.run_dialog, s.run_dialog);
  shell_slots::Take(g_services.set_movie_play_method, s.set_movie_play_method);
  shell_slots::Take(g_services.apply_topmost, s.apply_topmost);
  shell_slots::Take(g_services.stop_movie, s.stop_movie);
}

void ResetCommandHookForTests() {
  // The cached env answers return to -1 as well, so the next query reads the environment and edits
  // the menu again.
  g = HookState{};
  g_services = TCommandHookServices{};
}

i32 GetCompileFinished() { return g.compile_finished; }
void SetCompileFinished(i32 flag) { g.compile_finished = flag; }

}  // namespace quenor
