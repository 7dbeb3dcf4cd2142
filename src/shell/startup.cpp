// Start-up in its fixed order: error mode and env file, save root, single instance, crash
// marker, archive sets, the window with its menu, settings, the screen page, "$init@GLOBAL",
// then the run loop; and the bridges the engine installs between its subsystems.
#include "shell/startup.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "audio/channels.h"
#include "audio/dsound.h"
#include "audio/movie.h"
#include "files/accessors.h"
#include "files/archive.h"
#include "files/boxes.h"
#include "files/crc.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "files/settings.h"
#include "graphics/compositor.h"
#include "graphics/image_cache.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_prebuild.h"
#include "graphics/text/font_record.h"
#include "graphics/text/message_text.h"
#include "graphics/view_calls.h"
#include "platform/box.h"
#include "platform/cache_copy.h"
#include "platform/crt.h"
#include "platform/exit.h"
#include "platform/hostpath.h"
#include "platform/instance_lock.h"
#include "platform/menu.h"
#include "platform/opener.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/command_hook.h"
#include "shell/cursor_file.h"
#include "shell/dialog_settings.h"
#include "shell/display_mode.h"
#include "shell/engine_host.h"
#include "shell/input.h"
#include "shell/joystick.h"
#include "shell/lifecycle.h"
#include "shell/menus.h"
#include "shell/requests.h"
#include "shell/save_file.h"
#include "shell/resources.h"
#include "shell/startup_development.h"
#include "shell/syscall_modules.h"
#include "shell/user_settings.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/interp.h"
#include "vm/lib_calls.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/sys_core.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// What start-up decides and the getters at the end hand out. The default member values are the
// state before start-up, which ResetStartupStateForTests puts back.
struct StartupState {
  std::string env_file;
  std::string save_root;       // engine path, CP932
  std::string save_root_host;  // the host folder
  std::string cache_folder;
  std::string editor;
  std::string watch_list;
  i32 discard_cache = 0;
  i32 screen_class = 0;
  i32 win_stat = 0;
};
StartupState g;

i32 ReadInt(const char* name, i32 def) { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), name, def); }
void WriteFlushed(const char* name, const char* text) {
  WriteSettingStringFlushed(GetRegGlobal(), GetRegLocal(), name, text);
}
// The opposite of the quiet error mode. It means something only after
// OpenUpdateSetsAndDecideErrorMode has run, which is why WinMain settles the mode before the save
// root, the crash marker and the window.
bool Verbose() { return !IsQuietErrorMode(); }

// The text of a file in the engine's current folder (the development files), or nothing.
std::optional<std::string> ReadCurrentFolderFile(const char* name) {
  // Nothing is returned both for a name that does not resolve and for a file that does not open;
  // an empty file gives an empty string instead.
  const std::optional<std::string> host = ResolveHostPath(name);
  if (!host) return std::nullopt;
  std::FILE* f = std::fopen(host->c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
  std::fclose(f);
  return text;
}

// The .inf file wins by merely being readable: even an empty one keeps the .txt file from being
// looked at.
std::optional<std::string> ReadFastread() {
  if (auto t = ReadCurrentFolderFile("fastread.inf")) return t;
  return ReadCurrentFolderFile("fastread.txt");
}

// The host folder is UTF-8 and the engine path CP932. A folder with characters CP932 lacks becomes
// ".", and a long one is cut to at most 511 bytes without splitting a double-byte character.
std::string CurrentFolderEngine() {
  const std::optional<std::string> cp = Utf8ToCp932Exact(GetEngineCurrentDir());
  return cp ? cp->substr(0, SjisCutLength(*cp, 511)) : std::string(".");
}

// Sets both forms of the root together. The host form is empty when the engine path does not
// resolve.
void SetSaveRoot(const std::string& engine_path) {
  g.save_root = engine_path;
  const std::optional<std::string> host = ResolveHostPath(engine_path);
  g.save_root_host = host ? *host : std::string();
}

// Steps 4 to 7: the save root, the cache folder and the archive base directory.
void ChooseSaveRoot() {
  // Cleared first because the empty save_root further down is the sign that the development file
  // chose none.
  g.cache_folder.clear();
  g.save_root.clear();
  g.save_root_host.clear();
  if (Verbose()) {
    if (const std::optional<std::string> text = ReadFastread()) {
      const std::vector<std::string> lines = FastreadLines(*text, 1);
      if (!lines.empty()) {
        const std::string& l = lines[0];
        // Searching by characters matters: in CP932 the second byte of a double-byte character can
        // equal the backslash, so a look at the last byte alone could mistake it for a separator.
        // "D:\work" gives "D:\work\savedata" and "D:\" gives "D:\savedata".
        const bool ends_with_sep = !l.empty() && SjisFindLast(l, '\\') == l.size() - 1;
        // The folders are made before SetSaveRoot resolves the path to its host form.
        CreatePathFolders(l + (ends_with_sep ? "savedata" : "\\savedata"));
        SetSaveRoot(l);
        // Copies on a hard disk only pay off for a game run from optical media elsewhere.
        const std::string here = GetEngineCurrentDir();
        // A root without a host folder counts as another device.
        const bool same_device = !g.save_root_host.empty() && OnSameDevice(here, g.save_root_host);
        if (!same_device && IsOnOpticalMedia(here)) {
          g.cache_folder = l;
          SetArchiveBaseDir(l.c_str());
        }
      }
    }
  }
  // Reached in quiet mode, without a development file, or when its first line is empty.
  if (g.save_root.empty()) {
    SetSaveRoot(CurrentFolderEngine());
    // Replaces the host form SetSaveRoot derived, since the CP932 path may have been shortened or
    // turned into "."; the current folder itself is exact.
    g.save_root_host = GetEngineCurrentDir();
    SetArchiveBaseDir(".");
  }
  // Comes last, so it overrides either earlier root. If the documents folder cannot be found the
  // earlier root stays, and the cache folder and archive base keep their values in both cases.
  if (GetEnvInt("SAVETOMYDOC", 0) == 1) {
    char docs[260];
    if (GetSpecialFolderPath(0, kCsidlPersonal, docs)) {
      const std::string fol = GetEnvString("INSTFOL", "QuenorGames").substr(0, 260);
      const std::string to = GetEnvString("INSTTO", "QuenorGames").substr(0, 260);
      const std::string root = std::string(docs) + "\\" + fol + "\\" + to;
      // The folder chain has to exist before SetSaveRoot looks for its host folder.
      CreateFolderChain(root);
      SetSaveRoot(root);
    }
  }
}

// Step 9: one instance per game title.
void GuardSingleInstance() {
  // The two failing cases have no break: they rely on RunExitHandlersAndExit not returning. The
  // exit code is 0 in both, so a second start does not count as an error.
  switch (AcquireInstanceLock(InstanceLockName(GetTitleBar()))) {
    case InstanceLockResult::kAcquired: return;
    case InstanceLockResult::kUnavailable:
      std::fprintf(stderr, "quenor: the single-instance lock cannot be made (no runtime folder)\n");
      RunExitHandlersAndExit(0);
    case InstanceLockResult::kHeldElsewhere:
      ShowBox(SJ("既に起動中です"), GetTitleBar(), kBoxOk | kBoxIconError | kBoxNoOwner);
      RunExitHandlersAndExit(0);
  }
}

// Step 10: the crash marker of the last run.
void CheckCrashMarker() {
  // The old value is read before the marker is set again below. In quiet mode a leftover marker is
  // passed over without a question.
  if (ReadInt("AbnormalTerminateFlg", 0) != 0 && Verbose()) {
    const int r = ShowBox(SJ("前回のプログラム実行時に異常終了が確認されました。\n繰り返し異常終了が確認される場合は"
                             "ＨＤＤキャッシュの破損が考えられます。\n\nＨＤＤキャッシュを破棄しますか？（推奨）\n"),
                          SJ("異常終了の検出"), kBoxYesNo | kBoxIconWarning | kBoxNoOwner);
    if (r == kBoxResultYes) g.discard_cache = 1;
  }
  // Written whatever the answer was, and flushed at once so that the marker is already stored if
  // this run ends abruptly.
  WriteFlushed("AbnormalTerminateFlg", "1");
}

// Step 14: the data sets in their order, the data sets' cache copies refreshed first.
void OpenDataSets() {
  struct SetKind {
    const char* base;
    bool refresh;
    int audio_only;
  };
  // Each kind is tried from 12 down to 1 and then without a number: "data12" to "data1", then
  // "data". The scenario sets skip the cache refresh; the stream and voice sets are opened with
  // the audio-only flag.
  for (const SetKind& k : {SetKind{"scenario", false, 0}, SetKind{"data", true, 0}, SetKind{"slowdata", true, 0},
                           SetKind{"stream", true, 1}, SetKind{"voice", true, 1}}) {
    for (int i = 12; i >= 0; --i) {
      const std::string name = i ? std::string(k.base) + std::to_string(i) : std::string(k.base);
      // The refresh must precede the open, so that the set is opened on the updated copy.
      if (k.refresh) RefreshCachedArchive(name.c_str());
      OpenArchiveSet(name.c_str(), k.audio_only);
    }
  }
}

// Step 20: the editors a development machine may have, the last one found wins.
void ProbeEditors() {
  static const struct {
    const char* exe;
    const char* option;
  } kProbes[] = {
      {"C:\\Program Files\\WZ Editor\\wzeditor.exe", "/J%line%"},
      {"C:\\Program Files (x86)\\WZ Editor\\wzeditor.exe", "/J%line%"},
      {"C:\\Program Files\\Hidemaru\\Hidemaru.exe", "/j%line%"},
      {"C:\\Program Files (x86)\\Hidemaru\\Hidemaru.exe", "/j%line%"},
      {"C:\\Program Files\\sakura\\sakura.exe", "-Y=%line%"},
      {"C:\\Program Files (x86)\\sakura\\sakura.exe", "-Y=%line%"},
      {"C:\\Program Files\\terapad\\terapad.exe", "/jl=%line%"},
      {"C:\\Program Files (x86)\\terapad\\terapad.exe", "/jl=%line%"},
      {"C:\\util\\sakura\\sakura.exe", "-Y=%line%"},
  };
  // Stays empty when no probe succeeds, which later lets WinMain try the development file's third
  // line.
  g.editor.clear();
  // There is no break, so a later hit overwrites an earlier one. The result has the form of
  // program, line option and quoted "%fn%"; the placeholders are left for whoever runs the
  // command.
  for (const auto& p : kProbes)
    if (ResolveHostPath(p.exe)) g.editor = std::string(p.exe) + " " + p.option + " \"%fn%\"";
}

// The game's own cursor, "movie\cursor.cur" as a plain file (never from the archives).
bool ReadGameCursor(TResourceImage* out) {
  const std::optional<std::string> host = ResolveHostPath("movie\\cursor.cur");
  if (!host) return false;
  std::FILE* f = std::fopen(host->c_str(), "rb");
  if (!f) return false;
  // One byte more than the limit, so that a file that is too long yields a count above
  // kCursorFileMax instead of passing as a shortened file of the allowed size.
  std::vector<u8> bytes(kCursorFileMax + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::string error;
  // A missing file is silent, but one that is there and cannot be used is reported. Either way
  // false makes the caller take the built-in cursor.
  if (ParseCursorFile(bytes.data(), n, out, &error)) return true;
  std::fprintf(stderr, "quenor: movie\\cursor.cur is not used: %s\n", error.c_str());
  return false;
}

// Turns position and size into edges: x 100 with width 1920 gives a right edge of 2020.
TDesktopRect Desktop() {
  const WindowRect s = GetScreenRect();
  return TDesktopRect{s.x, s.y, s.x + s.w, s.y + s.h};
}

// Steps 16 to 25: the window with its menu, placed as the last run left it.
WindowId CreateMainWindow() {
  LoadWindowMenu(ChooseMenuResource());
  AddMessageHook(&MainCommandHook);
  SetFrontPage(nullptr);  // the presenter's hook comes second
  RegisterPageCleanup();
  ResetInputState();      // and the input hook third
  SetCapsLockState(0);

  LoadHeldSettings();
  g.watch_list = ReadSettingString(GetRegGlobal(), GetRegLocal(), "WatchList", "").substr(0, 259);
  // The default "none" means that nothing was stored and starts the probe in verbose mode. An
  // empty stored string is different: it skips the probe and leads to the development file later.
  g.editor = ReadSettingString(GetRegGlobal(), GetRegLocal(), "Editor", "none").substr(0, 259);
  if (Verbose() && g.editor == "none") ProbeEditors();
  // There is no window yet; WinMain sets the same value again once there is one.
  SetTopmost(ReadInt("TOPMOST", 0) != 0 ? 1 : 0);
  // The value is taken and the stored one set back to 0 at once. WinMain uses the copy kept here
  // for the screen mode after the init function has run.
  g.win_stat = ReadInt("WinStat", 0);
  WriteFlushed("WinStat", "0");
  // -9999 stands for a position that was never stored.
  const int pos_x = ReadInt("WinPosX", -9999);
  const int pos_y = ReadInt("WinPosY", -9999);
  const TWindowPlacement place =
      ComputeWindowPlacement(pos_x, pos_y, GetClientWidth(), GetClientHeight(), Desktop(), 0);
  // The placement can cancel the remembered screen mode as well as choose the position.
  if (place.windowed_reset) g.win_stat = 0;

  WindowDesc d;
  d.title = GetTitleBar();
  d.width = GetClientWidth();
  d.height = GetClientHeight();
  d.resizable = GetEnvInt("FREEFIXCLIENTAREA", 0) != 0;
  // Created hidden, so that the position, icon, cursor and menu are in place before WinMain shows
  // it.
  d.visible = false;
  d.main = true;
  d.proc = &MainWindowProc;
  const WindowId w = CreateAppWindow(d);
  if (!w) return 0;
  // Until this call the bridges for the caption and the topmost state do nothing, since they test
  // for a main window.
  SetMainWindow(w);
  CurrentMenuBackend().AttachWindow(w, GetClientWidth(), GetClientHeight());
  // Without a saved position, or with position saving off, the window stays where the platform put
  // it.
  if (GetSaveScreenpos() != 0 && !place.default_position) MoveAppWindow(w, place.left, place.top);
  if (const TResourceImage* icon = GetIconResource()) SetAppWindowIcon(w, icon->width, icon->height, icon->rgba.data());
  // Declared out here because c may point to it until the cursor has been handed over.
  TResourceImage own;
  const TResourceImage* c = ReadGameCursor(&own) ? &own : GetCursorResource();
  if (c) SetAppWindowCursor(w, c->width, c->height, c->hot_x, c->hot_y, c->rgba.data());
  if (Verbose()) {
    const std::string status = Cp932ToUtf8(SJ("ヘルプ -> バージョン情報で変数のウオッチが可能です　↑この部分にゴミが"
                                              "出るのはデバッグモードでの仕様です。製品では大丈夫です"));
    CurrentMenuBackend().SetStatusText(w, &status);
  }
  ApplyStartupMenuEdits();
  return w;
}

// Runs the script's start function once to its end, before the run loop. WinMain resets the
// runtime first, so the function starts from a cleared state.
void RunInitFunction() {
  TScriptObject* start = FetchObject("start");
  // Functions are found by the CRC-32 of their full name. A missing "start" object and a missing
  // function end in the same error box.
  const u8* init = start ? LookupScriptFunction(ComputeCrc32("$init@GLOBAL"), start->code) : nullptr;
  if (!init) {
    ShowErrorBox(SJ("[start.qsn]に $init@GLOBAL 関数がありません"));
    ReleaseFromWinMain(0);
    return;
  }
  // The current frame is pointed at the function's code, and RunScriptVm goes on from there.
  CurrentFrame()->ip = init;
  // The event list is locked for the whole run and released only after the keep calls.
  LockEventList(1);
  RunScriptVm();
  // What exists at this point was made by the init function; it is marked as kept as a whole,
  // sprites, pages and events alike.
  KeepAllSprites();
  KeepPageAll();
  KeepEventAll();
  LockEventList(0);
}

// The caption shows what the verbose mode shows (progress texts and script positions).
void SetCaption(const char* text) {
  // A null text clears the caption.
  if (GetMainWindow()) SetAppWindowTitle(GetMainWindow(), text ? text : "");
}
bool CaptionForcedSkip() { return IsForcedSkip() != 0; }
int CaptionErrorMode() { return IsQuietErrorMode() ? 1 : 0; }
// Returns false, with both outputs untouched, when no script is running.
bool ScriptPosition(std::string* object_name, int* line) {
  TScriptObject* o = GetCurrentObject();
  if (!o || !CurrentFrame()) return false;
  *object_name = o->name;
  *line = CurrentFrame()->line;
  return true;
}
// A screen without a positive size is reported as unknown rather than as zero.
bool PrimaryScreenSize(int* w, int* h) {
  const WindowRect r = GetScreenRect();
  if (r.w <= 0 || r.h <= 0) return false;
  *w = r.w;
  *h = r.h;
  return true;
}
// Each change redraws the menu bar at once, so callers need no redraw of their own.
void MenuEnable(int item, bool enabled) {
  EnableMenuItem(static_cast<u32>(item), enabled);
  DrawMenuBar();
}
void MenuCheck(int item, bool checked) {
  CheckMenuItem(static_cast<u32>(item), checked);
  DrawMenuBar();
}
// Reads the root at the time of the call. The hook is installed before the root is chosen, so a
// copy taken then would be empty.
std::string SaveRootHost() { return g.save_root_host; }
void ApplyTopmost(i32 on) {
  if (GetMainWindow()) SetAppWindowTopmost(GetMainWindow(), on != 0);
}
// The help file named by the env file, opened by the desktop's viewer.
void OpenHelpFile(const char* name) {
  if (const std::optional<std::string> host = ResolveHostPath(name ? name : "")) OpenWithDesktop(*host);
}
// This and the next few functions only fit signatures and return types to the service slots that
// hold them.
bool FrameDue(bool force) { return IsFrameDue(force) != 0; }
u32 TakePress(int code) { return ConsumePress(code); }
i32 DropAcceptMode() { return IsDropAccepted() ? 2 : 0; }
void Capture() { SaveScreenCapture(); }

}  // namespace

// Opens the "update" and "fastdata" sets, each from 12 down to the plain name, and feeds each
// result to the error mode. WinMain calls it again when it moves to the program's folder, so it
// begins by putting the mode back to undecided.
void OpenUpdateSetsAndDecideErrorMode() {
  SetScriptErrorMode(-2);
  for (const char* base : {"update", "fastdata"}) {
    for (int i = 12; i >= 0; --i) {
      const std::string name = i ? std::string(base) + std::to_string(i) : std::string(base);
      SetScriptErrorMode(OpenArchiveSet(name.c_str(), 0));
    }
  }
  // Still -2 means that no set decided the mode, so 1 is forced.
  if (GetScriptErrorMode() == -2) ForceScriptErrorMode(1);
}

// Connects the subsystems by function pointers, so that none has to call upward into the shell
// directly. It must run before anything else in start-up uses a hook. Most of the functions read
// their state when called, so they can be installed before that state exists.
void InstallEngineServices() {
  SetVmHost(GetEngineHost());
  TVmSettingsHooks vm;
  vm.get_save_root = &SaveRootHost;
  SetVmSettingsHooks(vm);
  TDispatcherServices ds;
  ds.sync_menu_state = &SyncMenuState;
  ds.program_exit = &ReleaseOnProgramExit;
  SetDispatcherServices(ds);
  SetCaptionHook(&SetCaption);
  SetForcedSkipHook(&CaptionForcedSkip);
  SetScriptErrorModeHook(&CaptionErrorMode);
  SetScriptPositionHook(&ScriptPosition);
  SetPrimaryScreenSizeHook(&PrimaryScreenSize);
  SetMenuItemEnableHook(&MenuEnable);
  SetMenuItemCheckHook(&MenuCheck);
  TCommandHookServices hs;
  hs.apply_topmost = &ApplyTopmost;
  hs.press_skip_button = &PressSkipButton;
  hs.open_file = &OpenHelpFile;
  hs.is_drop_accepted = &DropAcceptMode;
  hs.save_screen_capture = &Capture;
  hs.set_movie_play_method = &SetMoviePlayMethod;
  hs.stop_movie = &StopMovie;
  SetCommandHookServices(hs);
  InstallDevelopmentCommands();
  TEngineHostServices host;
  host.is_frame_due = &FrameDue;
  host.compose_frame = &ComposeFrame;
  host.screen_lock_count = &GetScreenLockCount;
  host.snapshot_input_state = &SnapshotInputState;
  host.consume_press = &TakePress;
  SetEngineHostServices(host);
  TRuntimeServices rs;
  rs.reset_input_state = &ResetInputState;
  rs.reset_audio = &ResetAudio;
  rs.reset_sprites = &ResetSprites;
  rs.reset_screen_offset = &ResetScreenOffset;
  rs.release_sprite_all = &ReleaseSpriteAll;
  rs.set_front_page = &ChangeFrontPage;
  rs.write_font_cache = &WriteFontCache;
  rs.remove_font = &RemoveFont;
  rs.reset_message_state = &ResetMessageState;
  rs.stop_movie = &StopMovie;
  SetRuntimeServices(rs);
  TRequestServices req;
  req.is_input_disabled = &IsInputDisabled;
  req.hide_movie = &HideMovie;
  req.show_movie = &ShowMovie;
  SetRequestServices(req);
  InstallSaveServices();
  TInputShellHooks ih;
  ih.drop_pending_request = &DropPendingRequest;
  ih.get_delivered_request = &GetDeliveredRequest;
  ih.sync_menu_state = &SyncMenuState;
  SetInputShellHooks(ih);
  TUserSettingsHooks us;
  us.get_text_speed_override = &GetTextSpeedOverride;
  SetUserSettingsHooks(us);
  TLibraryServices lib;
  lib.arm_click_repeat_filter = &ArmClickRepeatFilter;
  lib.reset_input_state = &ResetInputState;
  SetLibraryServices(lib);
  InstallDisplayModeServices();
  InstallJoystickServices();
  InstallSettingDialogs();
  // Clearing first lets a repeated installation register every call afresh instead of meeting its
  // own earlier entries.
  ClearSyscallRegistrations();
  RegisterAllSyscalls();
  // Refused registrations are only reported; start-up goes on with the rest.
  if (const std::string refused = DescribeRefusedRegistrations(); !refused.empty())
    std::fprintf(stderr, "quenor: %s", refused.c_str());
}

// Runs the steps in an order that later ones depend on: the error mode decides what verbose means,
// the env file supplies settings, the save root precedes the data sets, and the window precedes
// the display set-up. It returns the run loop's result.
int WinMain(const TStartupOptions& options) {
  // 1: COM and the common controls have no counterpart here; the random generator is seeded.
  EngineSrand(static_cast<u32>(std::time(nullptr)));
  if (!options.start_dir.empty()) SetEngineCurrentDir(options.start_dir);
  InstallEngineServices();

  // 2: the error mode and the env file, in the start folder and then in the program's.
  for (int pass = 0;; ++pass) {
    OpenUpdateSetsAndDecideErrorMode();
    // A name given in the options wins over string resource 1.
    g.env_file = ChooseEnvFileName(options.env_file.empty() ? LoadStringResource(1) : options.env_file);
    if (FileExists(g.env_file.c_str())) break;
    // One second try, in the program's folder, with the update sets opened again from there.
    // Without a program folder, or when that try fails too, start-up ends with -1.
    if (pass == 0 && !options.program_dir.empty()) {
      SetEngineCurrentDir(options.program_dir);
      continue;
    }
    ShowErrorBox(SJ("起動に必要なファイルが不足しています。\nインストールの異常終了、起動するフォルダ異常、等を確認して"
                    "ください。\nショートカットからの起動は作業フォルダの設定をご確認ください。"));
    RunExitHandlersAndExit(-1);
  }
  // 3 to 7.
  LoadEnvFile(g.env_file.c_str());
  ChooseSaveRoot();
  // 8 (other programs' windows) has nothing to do here. 9, 10.
  GuardSingleInstance();
  // Runs only after the instance lock is held; otherwise a second start would find the running
  // game's marker and take it for a crash.
  CheckCrashMarker();
  // 11 and 12 belong to Windows' movie registry and the display layer. 13 to 15.
  if (Verbose()) OpenModelessDialog(0, "NAMECACHE");
  OpenDataSets();
  // Called in either mode, though only the verbose mode opened the dialog.
  CloseModelessDialog();

  // 16 to 25.
  const WindowId w = CreateMainWindow();
  if (!w) {
    std::fprintf(stderr, "quenor: the game window cannot be made\n");
    RunExitHandlersAndExit(-1);
  }
  // The verbose window's strip shows the watch list from now on.
  StartDevelopmentFeatures(g.watch_list);
  // 26, 27.
  if (GetLoadSaveDisable() == 0) BuildStartupFontCaches();
  InitDirectSound();
  AttachDebuggerFromCommandLine(options.command_line);
  if (GetEnvInt("BRANTELMENU", 0) != 0) SetMenuBarHiddenMode(true);
  // First appearance of the window, after the font caches and the menu bar's mode are settled.
  ShowAppWindow(w, true);
  SyncMenuState();
  // 30 to 33.
  const WindowRect screen = GetScreenRect();
  // Taken from the screen's size, not the window's, and kept for GetScreenClass.
  g.screen_class = ComputeScreenClass(screen.w, screen.h);
  ConfigureDisplayAtStartup(g.screen_class, Verbose());
  SetLeaveFullScreenHook(&LeaveFullScreen);
  SetAbortCleanupHook(&AbortCleanup);
  TScriptErrorHooks eh;
  eh.abort_cleanup = &AbortCleanup;
  SetScriptErrorHooks(eh);
  DisableIme();
  // 34 and 35 (36's 100 ms timer does nothing here: its ticks would only wake the idle game).
  SetTopmost(GetTopmost());
  if (GetEnvInt("ERASEONSPACE", 0) != 0) SetSpaceKeyRole(1);
  // 38: the editor command from the third line of the development file.
  if (Verbose() && g.editor.empty()) {
    // Only an empty command gets here: the probe found nothing or an empty one was stored. A file
    // with fewer than three lines leaves it empty.
    if (const std::optional<std::string> text = ReadFastread()) {
      const std::vector<std::string> lines = FastreadLines(*text, 3);
      if (lines.size() >= 3) g.editor = lines[2].substr(0, SjisCutLength(lines[2], 259));
    }
  }
  // 39 to 41.
  LoadUserSettings();
  SetImageCacheBudget(ImageCacheBudgetForFreeMemory(GetAvailablePhysicalMemory()));
  TPage* screen_page = CreatePage24(GetClientWidth(), GetClientHeight(), true);
  SetScreenPage(screen_page);
  // Both slots are optional, so each is called only when something has been installed in it. The
  // page is made the screen page before it becomes the front page.
  if (const auto fn = GetRuntimeServices().set_front_page) fn(screen_page);
  if (const auto fn = GetRuntimeServices().reapply_screen_mode) fn();
  // 42 to 44.
  ResetRuntime();
  RunInitFunction();
  // 45: the saved screen mode.
  const i32 full = GetClientHeight() > screen.h ? 1 : g.win_stat;
  // A game taller than the screen asks for mode 1 whatever was saved: 1080 lines on a 900-line
  // screen. Otherwise the saved value counts. Neither is applied when the screen mode is ignored
  // or position saving is off.
  if (GetIgnoreScreenMode() == 0 && GetSaveScreenpos() != 0)
    if (const auto fn = GetRuntimeServices().set_full_screen) fn(full);
  // 46.
  const int r = RunLoop();
  // The release comes after the loop and receives its result.
  ReleaseFromWinMain(r);
  return r;
}

// The getters that return references show the live state: a reference kept by a caller sees later
// changes, so copy the text if the old value is needed.
const std::string& GetEnvFileName() { return g.env_file; }
const std::string& GetSaveRoot() { return g.save_root; }
const std::string& GetSaveRootHost() { return g.save_root_host; }
// Before a root is chosen the name comes back unchanged; afterwards "C:\game" and "a.dat" give
// "C:\game\a.dat".
std::string PrefixSaveRoot(std::string_view name) {
  if (g.save_root.empty()) return std::string(name);
  return g.save_root + "\\" + std::string(name);
}
const std::string& GetCacheFolder() { return g.cache_folder; }
const std::string& GetEditorCommand() { return g.editor; }
// Cut to at most 259 bytes without splitting a double-byte character. Only the value in memory
// changes here; nothing is written to the settings store.
void SetEditorCommand(const std::string& cp932) { g.editor = cp932.substr(0, SjisCutLength(cp932, 259)); }
i32 GetDiscardCacheFlag() { return g.discard_cache; }
i32 GetScreenClass() { return g.screen_class; }

void ResetStartupStateForTests() { g = StartupState{}; }
// Sets the two forms independently, without resolving one from the other, so the caller must pass
// a matching pair.
void SetSaveRootForTests(const std::string& engine_path, const std::string& host_path) {
  g.save_root = engine_path;
  g.save_root_host = host_path;
}

}  // namespace quenor
