// System requests: the game commands of the menu and the function keys, posted by the command
// hook and run by the interpreter loop between script instructions, with the two calls through
// which the script takes a request up and lets it go.
#pragma once
#include <string>

#include "platform/types.h"

namespace quenor {

// TSystemRequest codes.
enum TSystemRequest : i32 {
  kRequestNone = 0,
  kRequestLoadScreen = 1,  // the script's load screen
  kRequestLoadDialog = 2,  // open-file dialog, then load
  kRequestSaveScreen = 3,  // the script's save screen
  kRequestSaveDialog = 4,  // save-file dialog, then save
  kRequestQuickLoad = 5,
  kRequestQuickSave = 6,
  kRequestEditor = 91,       // F11 in the quiet mode
  kRequestFullScreen = 92,   // the script owns screen modes
  kRequestWindowed = 93,
  kRequestWideMode = 94,
  kRequestClose = 95,        // window closed while the script asks its own question
  kRequestNextChoice = 96,
  kRequestPrevChoice = 97,
  kRequestHelp = 98,
  kRequestConfig = 99,
};
constexpr i32 kRequestEnteredWithoutDelivery = 9999;

// Engine events the requests raise.
constexpr u32 kEventLoadScreen = 0xAAF02220;
constexpr u32 kEventSaveScreen = 0x7CE76169;
constexpr u32 kEventEditorKey = 0x5399D3AF;
constexpr u32 kEventFullScreen = 0x57B19BF8;
constexpr u32 kEventWindowed = 0xAD050BFF;
constexpr u32 kEventWideMode = 0xEDF9F4F1;
constexpr u32 kEventCloseRequest = 0x4A6BF175;
constexpr u32 kEventNextChoice = 0x5CF65741;
constexpr u32 kEventPrevChoice = 0x2BF167D7;
constexpr u32 kEventHelpKey = 0xCA908215;
constexpr u32 kEventConfig = 0x24B05F59;

// 0 when `code` is the request being handled (it is ignored); otherwise sets the arrived mark
// and returns 1.
int CanPostRequest(i32 code);
// Codes 92 to 95 always become the pending request, others only while input is enabled.
void PostRequest(i32 code);
// CanPostRequest, then PostRequest when it accepts.
void PostRequestIfAccepted(i32 code);
// A key or button went down: the pending request and the arrived mark are dropped.
void DropPendingRequest();
// What the input layer answers (0 while it is not installed).
i32 QueryInputDisabled();
i32 GetPendingRequest();
i32 GetDeliveredRequest();
i32 GetHandledRequest();
bool IsRequestArrived();
// Runtime reset: every request word cleared. Loading a save clears the delivered and handled ones.
void ClearRequestState();
void ClearDeliveredAndHandledRequests();

// The interpreter loop's two steps, in this order, after the pump.
void RaiseBusyRequestEvent();
// Runs the pending request (unless one is being handled); -1 when a load was started, else 0.
i32 RunPendingRequest();

// The quick-save ring: "savedata\quenor_quick<k>.sav" under the save root.
std::string QuickSavePath(i32 k);
constexpr char kSaveSignature[17] = "QuenorSavV1.103";  // 15 characters and the NUL: 16 bytes

// Services of the save files and the input layer that the requests use; unset entries answer
// "no" (input enabled, no file dialogs, nothing written).
struct TRequestServices {
  i32 (*is_input_disabled)() = nullptr;
  // Writes a save file at an engine path under the save root; true when written.
  bool (*write_save_file)(const char* path) = nullptr;
  // Makes an engine path the file the run loop loads next.
  void (*set_load_path)(const char* path) = nullptr;
  // Checks a save file whole before a load is started: 0 ready, 1 missing, 2 refused (unset:
  // only the signature is looked at).
  i32 (*check_load)(const char* path) = nullptr;
  // The file dialogs: an engine path chosen (true) or cancelled (false).
  bool (*choose_load_file)(std::string* path) = nullptr;
  bool (*choose_save_file)(std::string* path) = nullptr;
  // The saves' "just loaded" switch.
  void (*set_just_loaded)(i32 on) = nullptr;
  // Window movies hidden while the script shows its system screen.
  void (*hide_movie)() = nullptr;
  void (*show_movie)() = nullptr;
};
// Non-null entries replace the current ones.
void SetRequestServices(const TRequestServices& services);
void ResetRequestServicesForTests();

// Registers system_mode_enter and system_mode_leave.
void RegisterSystemModeSyscalls();

}  // namespace quenor
