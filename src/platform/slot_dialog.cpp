// The slot dialog's backend slot, the headless backend and the scripted one of the tests.
#include "platform/slot_dialog.h"

namespace quenor {
namespace {

// Runs a slot dialog until its view says done, through the installed backend or, without one,
// through a headless one that cancels at once. The scripted backend replays queued actions on the
// procedure and stores a copy of the view after each.
class HeadlessSlotDialogBackend : public SlotDialogBackend {
 public:
  void Run(SlotDialogProc& proc) override { proc.Cancel(); }
};

SlotDialogBackend* g_backend = nullptr;

}  // namespace

void SetSlotDialogBackend(SlotDialogBackend* backend) { g_backend = backend; }

void RunSlotDialog(SlotDialogProc& proc) {
  static HeadlessSlotDialogBackend headless;
  (g_backend ? g_backend : &headless)->Run(proc);
}

void ScriptedSlotDialogBackend::Run(SlotDialogProc& proc) {
  proc.Tick();
  views.push_back(proc.View());
  while (!proc.View().done) {
    // A script that runs out before the dialog is done ends in a cancel.
    if (actions_.empty()) {
      proc.Cancel();
      views.push_back(proc.View());
      break;
    }
    const SlotDialogAction a = actions_.front();
    actions_.pop_front();
    switch (a.kind) {
      case SlotDialogAction::kTab: proc.SelectTab(a.arg); break;
      case SlotDialogAction::kRow: proc.SelectRow(a.arg); break;
      case SlotDialogAction::kActivate: proc.ActivateRow(a.arg); break;
      case SlotDialogAction::kTick: break;
      case SlotDialogAction::kOk: proc.Ok(); break;
      case SlotDialogAction::kCancel: proc.Cancel(); break;
    }
    // An action that finished the dialog gets no further tick.
    if (!proc.View().done) proc.Tick();
    views.push_back(proc.View());
  }
}

}  // namespace quenor
