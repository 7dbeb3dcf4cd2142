// The null host and the host in use.
#include "vm/host.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/sjis.h"

namespace quenor {
namespace {
VmHost g_null_host;
VmHost* g_host = nullptr;
}  // namespace

void VmHost::Sleep(u32 ms) { SleepMs(ms); }

int VmHost::ShowRetryBox(const char* text) {
  std::fprintf(stderr, "%s\n", Cp932ToUtf8(text ? text : "").c_str());
  return 0;
}

VmHost* GetVmHost() { return g_host ? g_host : &g_null_host; }
void SetVmHost(VmHost* host) { g_host = host; }

}  // namespace quenor
