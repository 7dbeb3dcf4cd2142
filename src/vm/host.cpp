// The default host: nothing to compose, pump or poll; boxes go through the files layer; the
// watch list and the debugger's line check are the VM's own.
#include "vm/host.h"

#include "files/boxes.h"
#include "platform/clock.h"
#include "vm/debugger.h"
#include "vm/watch_list.h"

namespace quenor {
namespace {
VmHost g_null_host;
VmHost* g_host = nullptr;
}  // namespace

void VmHost::Sleep(u32 ms) { SleepMs(ms); }
void VmHost::UpdateWatchList() { quenor::UpdateWatchList(); }
void VmHost::DebuggerLine(const char* object_name, i32 line) {
  if (GetDebuggerWindow()) DebuggerLineCheck(object_name, line);
}

int VmHost::ShowRetryBox(const char* text) {
  // Retry returns; Cancel runs the abort clean-up and ends the process inside the box.
  return ShowRetryErrorBox("%s", {text ? text : ""}) == kIdRetry ? 1 : 0;
}

VmHost* GetVmHost() { return g_host ? g_host : &g_null_host; }
void SetVmHost(VmHost* host) { g_host = host; }

}  // namespace quenor
