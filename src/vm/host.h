// The host interface: the steps of the interpreter tick that belong to later subsystems (frame
// gate, compose, joystick, pump, requests, input presses, watch list, screen lock, sleep) and
// the boxes the VM shows. The null host does nothing, but for the VM's own development features
// (the watch list and the debugger's line check), and is what tests and the headless runner use.
#pragma once
#include "platform/types.h"

namespace quenor {

class VmHost {
 public:
  virtual ~VmHost() = default;
  // Frame gate (given the force-frame flag) and composition.
  virtual bool IsFrameDue(bool force_frame) { (void)force_frame; return true; }
  virtual void ComposeFrame() {}
  virtual bool IsFullScreen() { return false; }
  virtual void UpdateFullScreenMenuReveal() {}
  virtual void PollJoystick() {}
  virtual void ProcessPendingMessages() {}
  virtual int GetScreenLockCount() { return 0; }
  virtual void RaiseBusyRequestEvent() {}
  // Non-zero: a saved game is to be loaded (the loop returns 2).
  virtual int RunPendingRequest() { return 0; }
  virtual void SnapshotInputState() {}
  // Press time of input code 130, 131 or 136 (0 none), consumed.
  virtual u32 ConsumePress(int code) { (void)code; return 0; }
  // Default: the VM's watch list (vm/watch_list.h), which does nothing without a status area.
  virtual void UpdateWatchList();
  virtual void Sleep(u32 ms);
  // Debugger notification of the line opcode. Default: the debugger link's line check while a
  // debugger is attached (vm/debugger.h).
  virtual void DebuggerLine(const char* object_name, i32 line);
  // The retry box (stack overflow, object load failure), text in CP932. 1: Retry; 0: Cancel
  // (the caller ends the process with -1); -1: give up without ending (test hosts only). The
  // default shows ShowRetryErrorBox (files/boxes.h), whose Cancel ends the process itself.
  virtual int ShowRetryBox(const char* text);
};

// The host in use; never null (the null host when none is installed).
VmHost* GetVmHost();
// Installs a host (null restores the null host). The caller keeps ownership.
void SetVmHost(VmHost* host);

}  // namespace quenor
