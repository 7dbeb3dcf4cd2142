// The run loop, the runtime reset, the release chains and the screen-mode, end-all and
// back-to-title operations.
#include "shell/lifecycle.h"

#include <cstdio>
#include <cstdint>
#include <string>

#include "files/accessors.h"
#include "files/boxes.h"
#include "files/env.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/command_hook.h"
#include "shell/requests.h"
#include "shell/service_slots.h"
#include "vm/events.h"
#include "vm/host.h"
#include "vm/interp.h"
#include "vm/lib_calls.h"
#include "vm/object.h"
#include "vm/read_mark_file.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/variables.h"

namespace quenor {
namespace {

// Takes the process through script runs and takes it down at the end. RunLoop resets the runtime,
// points the new main thread at its start object, fires the start event and runs the interpreter;
// a load result goes round again with resume set, and other results start over from a reset. The
// release functions string together ExecOut, ReleaseQuenor and DoKatazuke in that order, so script
// state is freed before the display is let go. Steps owned by other subsystems go through
// g_services, which has to be filled before a step is needed.
TRuntimeServices g_services;
TPage* g_screen_page = nullptr;
bool g_reset_done = false;  // the first reset of the process has run

void Caption(const char* text) { ShowProgressCaption(text); }

bool IsFull() { return g_services.is_full_screen && g_services.is_full_screen() != 0; }

void Write(const char* name, int v) { WriteSettingInt(GetRegGlobal(), GetRegLocal(), name, v); }

// An installed end_process replaces the default exit altogether, so running the exit handlers is
// then its own business.
void EndProcess(int code) {
  PostQuitMessage(code);
  if (g_services.end_process) g_services.end_process(code);
  else RunExitHandlersAndExit(code);
}

// The parked MCI values are a Windows registry matter: there is nothing to restore here.
void RestoreMciExtensions() {}

// The start object of a run and its entry address; false (after the report) without one.
bool PointMainThreadAtStart(bool* start_without_entry) {
  *start_without_entry = false;
  const std::string next = GetNextStartScript();
  TScriptObject* obj = nullptr;
  std::string reported;
  if (!next.empty()) {
    obj = FetchObject(next.c_str());
    reported = next;
    // Used up here, so the name counts for one run and the next restart falls back to "start".
    ClearNextStartScript();
  } else {
    obj = FetchObject("start");
    reported = "start.qns";
  }
  // start_without_entry stays false on this path, so a missing object does not make RunLoop
  // return.
  if (!obj) return false;
  // Zero is a valid entry at the first byte of the code; only a negative offset means there is
  // none.
  if (obj->entry_offset < 0) {
    ReportScriptError(SJ("[%s]実行関数が設定されていません。"), reported);
    // A run without an entry is an empty run; without one in "start" there is no game to run.
    *start_without_entry = next.empty();
    CurrentFrame()->ip = nullptr;
    return false;
  }
  CurrentFrame()->ip = obj->code + obj->entry_offset;
  return true;
}

// Pushes exactly the three arguments that FireEvent is told to take; a change to one needs the
// other. A fresh run passes 0 for both numbers, a resumed one passes the saved message window flag
// and 1. The audio is restored before the event fires, so its handlers start with the save's sound
// in place.
void FireStartEvent(i32 resume) {
  i32 message_window = 0;
  if (resume) {
    shell_slots::Run(g_services.restore_audio_state);
    if (g_services.saved_message_window_flag) message_window = g_services.saved_message_window_flag();
  }
  StackPushInt(message_window);
  StackPushString("");
  StackPushInt(resume);
  FireEvent(kEventRunStart, 3, false);
}

// The grid is released while the run's own page is still in front; after set_front_page the
// release would act on g_screen_page instead.
void AfterRun() {
  shell_slots::Run(g_services.release_front_grid);
  shell_slots::Run(g_services.set_front_page, g_screen_page);
  shell_slots::Run(g_services.reapply_screen_mode);
  shell_slots::Run(g_services.stop_movie);
}

}  // namespace

// Copies slot by slot, so subsystems can install their parts in separate calls. A null cannot
// clear a slot, and a slot added to the struct needs its own line here or it is dropped without a
// sign.
void SetRuntimeServices(const TRuntimeServices& s) {
  shell_slots::Take(g_services.clear_save_switches, s.clear_save_switches);
  shell_slots::Take(g_services.reset_input_state, s.reset_input_state);
  shell_slots::Take(g_services.reset_screen_offset, s.reset_screen_offset);
  shell_slots::Take(g_services.reset_audio, s.reset_audio);
  shell_slots::Take(g_services.reset_sprites, s.reset_sprites);
  shell_slots::Take(g_services.reset_message_state, s.reset_message_state);
  shell_slots::Take(g_services.read_system_file, s.read_system_file);
  shell_slots::Take(g_services.reset_save_snapshot, s.reset_save_snapshot);
  shell_slots::Take(g_services.write_system_file, s.write_system_file);
  shell_slots::Take(g_services.write_font_cache, s.write_font_cache);
  shell_slots::Take(g_services.free_thumbnail, s.free_thumbnail);
  shell_slots::Take(g_services.free_save_snapshot, s.free_save_snapshot);
  shell_slots::Take(g_services.release_sprite_all, s.release_sprite_all);
  shell_slots::Take(g_services.remove_font, s.remove_font);
  shell_slots::Take(g_services.restore_audio_state, s.restore_audio_state);
  shell_slots::Take(g_services.saved_message_window_flag, s.saved_message_window_flag);
  shell_slots::Take(g_services.read_save_file, s.read_save_file);
  shell_slots::Take(g_services.release_front_grid, s.release_front_grid);
  shell_slots::Take(g_services.set_front_page, s.set_front_page);
  shell_slots::Take(g_services.reapply_screen_mode, s.reapply_screen_mode);
  shell_slots::Take(g_services.stop_movie, s.stop_movie);
  shell_slots::Take(g_services.set_full_screen, s.set_full_screen);
  shell_slots::Take(g_services.is_full_screen, s.is_full_screen);
  shell_slots::Take(g_services.full_screen_frequency, s.full_screen_frequency);
  shell_slots::Take(g_services.full_screen_depth, s.full_screen_depth);
  shell_slots::Take(g_services.end_process, s.end_process);
}
const TRuntimeServices& GetRuntimeServices() { return g_services; }
void ResetRuntimeServicesForTests() { g_services = TRuntimeServices{}; }

void SetScreenPage(TPage* page) { g_screen_page = page; }
TPage* GetScreenPage() { return g_screen_page; }

// Runs once per restart, once before a save is read and once more if that read fails, so each step
// must bear being repeated.
void ResetRuntime() {
  ClearRequestState();
  shell_slots::Run(g_services.clear_save_switches);
  LoadReadMarks();
  shell_slots::Run(g_services.reset_input_state);
  shell_slots::Run(g_services.reset_screen_offset);
  ClearSkipModes();
  shell_slots::Run(g_services.reset_audio);
  shell_slots::Run(g_services.reset_sprites);
  ReleaseUnkeptEventAll();
  shell_slots::Run(g_services.reset_message_state);
  CloseAllTextFiles();
  ForExec();
  // Later restarts and loads skip this, so the file is not read again over what the process holds
  // by then.
  if (!g_reset_done) {
    g_reset_done = true;
    shell_slots::Run(g_services.read_system_file);
  }
  ResetGlobalVariables();
  shell_slots::Run(g_services.reset_save_snapshot);
  FreeAllThreads();
  // The old threads are gone at this point. PointMainThreadAtStart and FireStartEvent work on the
  // current thread, so a new one has to be selected before ResetRuntime returns.
  SelectThread(NewScriptThread(0));
  SyncMenuState();
}

void ResetRuntimeCountForTests() { g_reset_done = false; }

int RunLoop() {
  for (bool first = true;; first = false) {
    // A run that ends at once would otherwise restart without ever serving the window: each
    // restart takes the waiting messages (a close or a quit ends the process here) and lets
    // a millisecond pass.
    if (!first) {
      GetVmHost()->ProcessPendingMessages();
      GetVmHost()->Sleep(1);
    }
    ResetRuntime();
    i32 resume = 0;
    bool start_without_entry = false;
    PointMainThreadAtStart(&start_without_entry);
    if (start_without_entry) return 1;
    // One pass is one run. Only a load stays in this loop; another result breaks out to the full
    // restart above.
    for (;;) {
      FireStartEvent(resume);
      const i32 e = RunScriptVm();
      AfterRun();
      if (e == kRunLoadSave) {
        // The save is read into a clean runtime, so nothing of the abandoned run mixes with it.
        ResetRuntime();
        if (g_services.read_save_file && g_services.read_save_file()) {
          // PointMainThreadAtStart is left out here: the run goes on from what read_save_file put
          // into the runtime.
          resume = 1;
          continue;
        }
        // A save that could not be read after all: the run starts afresh.
        ResetRuntime();
        // resume can still be 1 from an earlier load that worked. Left so, this fresh run would
        // replay saved audio and announce itself as resumed.
        resume = 0;
        PointMainThreadAtStart(&start_without_entry);
        if (start_without_entry) return 1;
        continue;
      }
      break;
    }
  }
}

// Files are written first, while the variables and threads they may draw on still exist. The
// captions name the step under way, so a hang shows where it happened.
void ExecOut() {
  SaveReadMarks();
  shell_slots::Run(g_services.write_system_file);
  shell_slots::Run(g_services.write_font_cache);
  shell_slots::Run(g_services.reset_audio);
  CloseAllTextFiles();
  Caption("thumbnail");
  shell_slots::Run(g_services.free_thumbnail);
  Caption("eternal");
  FreeVariableTable(GetEternalTable());
  Caption("global");
  TVariableTable* globals = GetGlobalTable();
  // Only a label for the captions: the address is cut to 32 bits and must not be turned back into
  // a pointer.
  const unsigned table_id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(globals));
  char text[96];
  for (i32 i = 0; i < globals->count; ++i) {
    std::snprintf(text, sizeof text, "global_Item_free : %x / type : %d", table_id, globals->slots[i].type);
    Caption(text);
    // The slot becomes a plain 0 once its value is released, so FreeVariableTable below meets no
    // value that has already been let go.
    ReleaseValue(&globals->slots[i]);
    SetInt(&globals->slots[i], 0);
  }
  std::snprintf(text, sizeof text, "global_free : %x", table_id);
  Caption(text);
  FreeVariableTable(globals);
  Caption("save_global");
  Caption("save_threadglobal");
  Caption("save_local");
  // This one call covers the three tables captioned above.
  shell_slots::Run(g_services.free_save_snapshot);
  Caption("QUENOR");
  FreeAllThreads();
  Caption("ReleaseSpriteAll");
  shell_slots::Run(g_services.release_sprite_all);
  Caption("ReleaseEventAll");
  // Kept hooks go too, unlike in ResetRuntime, which releases only the unkept ones.
  ReleaseEventAll();
  Caption("FreeQunList");
  FreeQunList();
  Caption("RemoveFont");
  shell_slots::Run(g_services.remove_font);
  Caption("ForExec");
  ForExec();
  Caption("ExecOut - END");
}

// Has to run before DoKatazuke, which leaves full screen: afterwards WinStat would be written as 0
// even for a player who quit in full screen.
void SaveSettingsAtExit() {
  Write("AbnormalTerminateFlg", 0);
  Write("WinStat", IsFull() ? 1 : 0);
  Write("NANIDO", GetNanido());
  Write("GameSpeed", GetGameSpeed());
  Write("TOPMOST", GetTopmost());
  // The display layer's current value wins; the stored setting is written back when no query is
  // installed.
  Write("FullScFreq", g_services.full_screen_frequency ? g_services.full_screen_frequency() : GetFullScFreq());
  Write("FullScBits", g_services.full_screen_depth ? g_services.full_screen_depth() : GetFullScBits());
  RestoreMciExtensions();
  WindowRect r;
  // The position is kept only for a windowed game, so quitting in full screen leaves the last
  // window position as it was.
  if (!IsFull() && GetMainWindow() && GetAppWindowRect(GetMainWindow(), &r)) {
    Write("WinPosX", r.x);
    Write("WinPosY", r.y);
  }
  // Comes last, because a write after the deletion would create the settings again.
  if (GetEnvInt("DELETEREGISTORYATEXIST", 0) != 0) {
    DeleteSettingsTree(GetRegGlobal(), GetRegLocal());
    DeleteMachineSettingsTree(GetRegGlobal(), GetRegLocal());
  }
}

void DoKatazuke() {
  const bool captions = !IsForcedSkip() && !IsQuietErrorMode();
  if (captions && GetMainWindow()) SetAppWindowTitle(GetMainWindow(), "KATAZUKE");
  shell_slots::Run(g_services.set_full_screen, 0);
  shell_slots::Run(g_services.set_front_page, static_cast<TPage*>(nullptr));
  if (captions && GetMainWindow()) SetAppWindowTitle(GetMainWindow(), "KATAZUKE - END");
}

void ReleaseAfterCloseConfirmed() {
  ExecOut();
  ReleaseQuenor();
  DoKatazuke();
  EndProcess(0);
}

void ReleaseOnExternalQuit() {
  SaveSettingsAtExit();
  ExecOut();
  ReleaseQuenor();
  DoKatazuke();
  EndProcess(0);
}

void ReleaseFromWinMain(int code) {
  ExecOut();
  ReleaseQuenor();
  SaveSettingsAtExit();
  DoKatazuke();
  EndProcess(code);
}

void ReleaseOnProgramExit() {
  ExecOut();
  ReleaseQuenor();
  SaveSettingsAtExit();
  DoKatazuke();
  EndProcess(0);
}

// The marker is cleared before anything is freed, so it is already written if a later step fails.
// Of the settings only this one is written. EndProcess is not called: control has to return to the
// box.
void AbortCleanup() {
  Write("AbnormalTerminateFlg", 0);
  RestoreMciExtensions();
  ExecOut();
  ReleaseQuenor();
  DoKatazuke();
  PostQuitMessage(0);
}

void SwitchScreenMode(i32 on) {
  if (GetIgnoreScreenMode() == 0) {
    shell_slots::Run(g_services.set_full_screen, on);
    return;
  }
  // Nothing switches here; the mode stays as it is until the posted request is acted on. Any
  // nonzero value of on counts as full screen.
  PostRequestIfAccepted(on ? kRequestFullScreen : kRequestWindowed);
}
void LeaveFullScreen() { SwitchScreenMode(0); }
void EnterFullScreen() { SwitchScreenMode(1); }

void EndAllThreads() {
  // Threads are only marked, not unlinked, so the walk stays valid. Those in a state other than
  // kThreadRunning keep it.
  for (TScriptThread* t = GetThreadList(); t; t = t->next)
    if (t->state == kThreadRunning) t->state = kThreadEnding;
  SetRunState(kRunEndTurn);
}

void AskReturnToTitle() {
  // Any answer but Yes leaves the movie playing and the flag untouched.
  if (!AskYesNo(SJ("タイトルに戻ります。よろしいですか？"))) return;
  shell_slots::Run(g_services.stop_movie);
  SetReturnToTitle(true);
}

}  // namespace quenor
