// The run loop around the interpreter, the runtime reset every run starts from, the orderly
// release chains and the small shell operations the menu and dialogs use.
#pragma once
#include "platform/types.h"

namespace quenor {

struct TPage;

// The steps other subsystems own. Start-up installs them; unset entries do nothing (queries
// answer 0 or false), so a build without a feature still runs and releases in order.
struct TRuntimeServices {
  // Runtime reset.
  void (*clear_save_switches)() = nullptr;
  void (*reset_input_state)() = nullptr;
  void (*reset_screen_offset)() = nullptr;
  void (*reset_audio)() = nullptr;
  void (*reset_sprites)() = nullptr;
  void (*reset_message_state)() = nullptr;
  void (*read_system_file)() = nullptr;        // the first reset of the process only
  void (*reset_save_snapshot)() = nullptr;     // snapshot tables, save header, both message logs
  // Release.
  void (*write_system_file)() = nullptr;
  void (*write_font_cache)() = nullptr;
  void (*free_thumbnail)() = nullptr;
  void (*free_save_snapshot)() = nullptr;      // the three snapshot tables
  void (*release_sprite_all)() = nullptr;
  void (*remove_font)() = nullptr;
  // Around a run.
  void (*restore_audio_state)() = nullptr;     // replays the audio of the save just read
  i32 (*saved_message_window_flag)() = nullptr;
  bool (*read_save_file)() = nullptr;          // the load path into the runtime
  void (*release_front_grid)() = nullptr;      // the front page's unkept dirty grid loses a reference
  void (*set_front_page)(TPage* page) = nullptr;
  void (*reapply_screen_mode)() = nullptr;
  void (*stop_movie)() = nullptr;
  // Display modes.
  void (*set_full_screen)(i32 on) = nullptr;
  i32 (*is_full_screen)() = nullptr;
  i32 (*full_screen_frequency)() = nullptr;
  i32 (*full_screen_depth)() = nullptr;
  // How a release chain ends the process (default: the exit handlers, then the exit code).
  void (*end_process)(int code) = nullptr;
};
// Non-null entries replace the current ones.
void SetRuntimeServices(const TRuntimeServices& services);
const TRuntimeServices& GetRuntimeServices();
void ResetRuntimeServicesForTests();

// The screen page start-up made the front page; the run loop makes it the front page again
// after every run.
void SetScreenPage(TPage* page);
TPage* GetScreenPage();

// The state every run starts from (request words, save switches, input, skip modes, audio,
// sprites, unkept hooks, message state, global variables, the save snapshot, the threads).
// The first call of the process also reads the system file.
void ResetRuntime();
// Tests: the next reset counts as the first again.
void ResetRuntimeCountForTests();

// The run loop: resets, starts the next-start script or "start", raises the start event and
// runs the interpreter until it asks for a load (then resumes) or a restart. Returns only when
// "start" has no entry function (after the report), with 1.
int RunLoop();

// Frees the script state in its fixed order, with captions in the verbose mode.
void ExecOut();
// Writes what a run changes (crash marker, screen state, difficulty, speed, topmost, full-screen
// mode, window position) and deletes the settings when the env file asks for it.
void SaveSettingsAtExit();
// Leaves full screen and drops the front page, with captions in the verbose mode.
void DoKatazuke();

// The release chains. Each ends the process (through end_process) after posting the quit
// message, so nothing returns into freed state, even from inside a box's or a menu's loop.
void ReleaseAfterCloseConfirmed();  // the window was closed and the player said yes
void ReleaseOnExternalQuit();       // message 0xA00B (and SIGTERM, SIGHUP)
void ReleaseFromWinMain(int code);  // start-up could not go on ("$init@GLOBAL" missing)
void ReleaseOnProgramExit();        // the script's exit call
// The abort clean-up of a Retry/Cancel box: crash marker cleared, the release chain, the quit
// message; the box then ends the process with -1.
void AbortCleanup();

// 1 full screen, 0 window: through the display layer, or as request 92 / 93 when the script
// owns screen modes (env IGNORESCREENMODE).
void SwitchScreenMode(i32 on);
void LeaveFullScreen();
void EnterFullScreen();
// Every running thread ends (exit handlers run) and this thread's turn ends.
void EndAllThreads();
// Asks "タイトルに戻ります。よろしいですか？"; Yes stops the movie and returns to the title.
void AskReturnToTitle();

}  // namespace quenor
