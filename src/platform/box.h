// The box interface: backends that show a modal one-line box, and the main-thread rule for boxes.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/types.h"

namespace quenor {

// Style flags with the Win32 values.
constexpr u32 kBoxOk = 0x0;
constexpr u32 kBoxOkCancel = 0x1;
constexpr u32 kBoxYesNo = 0x4;
constexpr u32 kBoxRetryCancel = 0x5;
constexpr u32 kBoxButtonMask = 0xF;
constexpr u32 kBoxIconError = 0x10;
constexpr u32 kBoxIconQuestion = 0x20;
constexpr u32 kBoxIconWarning = 0x30;
constexpr u32 kBoxIconMask = 0xF0;
constexpr u32 kBoxTopmost = 0x40000;
constexpr u32 kBoxNoOwner = 0x80000000u;  // ours: shown without owner window (allocation failures)

// Result codes with the Win32 values.
constexpr int kBoxResultOk = 1;
constexpr int kBoxResultCancel = 2;
constexpr int kBoxResultRetry = 4;
constexpr int kBoxResultYes = 6;
constexpr int kBoxResultNo = 7;

// A way of showing boxes. Text and caption are CP932.
class BoxBackend {
 public:
  virtual ~BoxBackend() = default;
  virtual int Show(std::string_view text, std::string_view caption, u32 style) = 0;
  // True when Show may run on a thread other than the main thread.
  virtual bool ShowsOnAnyThread() const { return false; }
};

// The answer a box gets when nobody can be asked: OK, Cancel or No.
int DefaultBoxAnswer(u32 style);

// Installs the backend used from now on (null: the built-in one that writes the box to stderr
// and answers DefaultBoxAnswer). Not owned.
void SetBoxBackend(BoxBackend* backend);
BoxBackend* GetBoxBackend();

// Shows a box. On the main thread the backend runs at once. On another thread the box is
// posted to the main thread, which shows it from ServicePostedBoxes, and the caller waits for
// the answer. If the main thread does not take it up within the posted-box wait, a backend that
// shows on any thread shows it on the caller's thread; otherwise the caller gets Retry for a
// Retry/Cancel box (it tries again and asks again) and DefaultBoxAnswer for the others.
// `on_main_thread`, when given, runs on the main thread just before the box shows, whichever
// thread asked for it: what touches the window goes there (hooks, raising it, the clipboard),
// and it answers the caption. `caption` stands when a worker shows the box itself, and then
// nothing of the window is touched.
int ShowBox(std::string_view text, std::string_view caption, u32 style,
            const std::function<std::string()>& on_main_thread = {});

// The main thread: the thread that started the process, unless set otherwise.
bool IsMainThread();
void SetMainThreadToCurrent();

// Runs every box (and abort request) posted by other threads; called by the main thread's
// message pump and by its nested loops. Does nothing on other threads.
void ServicePostedBoxes();

// Queues `task` to run on the main thread from its next ServicePostedBoxes and returns at once
// (also on the main thread). For reports of worker threads that must not wait for a box.
void PostMainThreadTask(void (*task)());

// Ends the process through `abort_path` (which must not return; if it does, the exit handlers
// run and the process exits with -1). On a worker thread the request is posted to the main
// thread and the worker waits; when the main thread does not take it up within the wait, the
// process ends at once with -1 without running any clean-up on the worker.
[[noreturn]] void RunAbortOnMainThread(void (*abort_path)());

// Milliseconds a worker waits for the main thread to take up a posted box or abort.
void SetPostedBoxWaitMs(u32 ms);

// The test backend: records every box and answers from a queue (DefaultBoxAnswer when empty).
class ScriptedBoxBackend : public BoxBackend {
 public:
  struct Record {
    std::string text;
    std::string caption;
    u32 style = 0;
    std::thread::id thread;
  };
  int Show(std::string_view text, std::string_view caption, u32 style) override;
  bool ShowsOnAnyThread() const override { return any_thread_; }
  void SetShowsOnAnyThread(bool on) { any_thread_ = on; }
  // Queues answers; an answer may also be a callback run before answering.
  void PushAnswer(int result);
  void PushAction(int (*action)(std::string_view text));
  std::vector<Record> Records() const;
  void Clear();

 private:
  struct Answer {
    int result = 0;
    int (*action)(std::string_view) = nullptr;
  };
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Record> records_;
  bool any_thread_ = true;
};

// The SDL_ShowMessageBox backend (built with the SDL platform library). Shown by the main
// thread, its box is owned by the main window unless the style has kBoxNoOwner.
BoxBackend* GetSdlBoxBackend();
// Installs the SDL backend when a display can be reached, else the stderr one (headless runs
// with SDL_VIDEODRIVER=dummy or without DISPLAY / WAYLAND_DISPLAY). SDL platform library.
void SelectBoxBackendForDisplay();

}  // namespace quenor
