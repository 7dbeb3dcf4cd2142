// The script machine's allocations through the wrappers, and the end of the run when memory
// runs out.
#include "vm/vm_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/memory.h"
#include "platform/exit.h"
#include "platform/sjis.h"
#include "vm/script_errors.h"

namespace quenor {

void VmOutOfMemory(const char* what, size_t n) {
  // Logging needs a little memory of its own; when even that fails the run still ends.
  try {
    char detail[96];
    std::snprintf(detail, sizeof detail, " (%s, %zu bytes)", what, n);
    LogScriptError("%s", std::string(SJ("メモリ容量が不足しています。処理を中断します。")) + detail);
    if (GetScriptErrorHooks().abort_cleanup) GetScriptErrorHooks().abort_cleanup();
  } catch (...) {
  }
  RunExitHandlersAndExit(-1);
}

void* VmAlloc(size_t n) {
  void* p = AllocMemory(n);
  if (!p) VmOutOfMemory("alloc", n);
  return p;
}

void* VmAllocZeroed(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) {
    ReportOutOfMemory("malloc");
    VmOutOfMemory("alloc", SIZE_MAX);
  }
  void* p = VmAlloc(count * size);
  std::memset(p, 0, count * size);
  return p;
}

void* VmRealloc(void* block, size_t n) {
  void* p = ReallocMemory(block, n);
  if (!p) VmOutOfMemory("realloc", n);
  return p;
}

}  // namespace quenor
