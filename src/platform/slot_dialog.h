// The load/save slot dialog at the platform boundary: what the drawing layer shows (a view the
// dialog's procedure keeps), the player's actions it hands back, and the backends that run it
// (headless, scripted for tests; the window's one is in sdl/). Texts are CP932.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

struct SlotDialogRow {
  std::string label, chapter, comment, date, mark;  // the five columns
};

struct SlotDialogView {
  std::string caption, prompt, ok_text, cancel_text;
  std::vector<std::string> tabs;
  i32 tab = 0;
  std::vector<std::string> columns;  // the five column headings
  std::vector<i32> column_widths;    // in pixels
  std::vector<SlotDialogRow> rows;
  i32 selected_row = -1;
  std::string chapter, comment, date;  // the three read-only fields
  bool ok_enabled = false;
  // The preview: B, G, R rows top-down, shown 1:1; `preview_version` rises when it changes.
  i32 preview_w = 0, preview_h = 0;
  std::vector<u8> preview_bgr;
  u32 preview_version = 0;
  bool done = false;
};

// What the dialog does; the drawing layer calls these and redraws from View().
class SlotDialogProc {
 public:
  virtual ~SlotDialogProc() = default;
  virtual const SlotDialogView& View() const = 0;
  virtual void SelectTab(i32 index) = 0;
  virtual void SelectRow(i32 row) = 0;    // -1: no row
  virtual void ActivateRow(i32 row) = 0;  // double click, or Enter on the row
  virtual void Tick() = 0;                // the dialog's polling timer
  virtual void Ok() = 0;                  // does nothing while OK is disabled
  virtual void Cancel() = 0;              // also a right click anywhere in the dialog
};

class SlotDialogBackend {
 public:
  virtual ~SlotDialogBackend() = default;
  // Runs the dialog until the procedure's view says done.
  virtual void Run(SlotDialogProc& proc) = 0;
};

// Installs the backend (null: the headless one, which cancels at once). Not owned.
void SetSlotDialogBackend(SlotDialogBackend* backend);
void RunSlotDialog(SlotDialogProc& proc);

// The tests' backend: plays queued actions (a tick after each), recording the view after
// every action; with the queue empty it cancels.
struct SlotDialogAction {
  enum Kind : u8 { kTab, kRow, kActivate, kTick, kOk, kCancel } kind = kTick;
  i32 arg = 0;
};
class ScriptedSlotDialogBackend : public SlotDialogBackend {
 public:
  void Run(SlotDialogProc& proc) override;
  void Push(SlotDialogAction a) { actions_.push_back(a); }
  std::vector<SlotDialogView> views;  // the view as it opened, then after each action

 private:
  std::deque<SlotDialogAction> actions_;
};

}  // namespace quenor
