// AllocMemory and ReallocMemory: 32 spare bytes per block, a box and null on failure.
#include "files/memory.h"

#include <cstdint>
#include <cstdlib>

#include "platform/box.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr size_t kSpare = 32;

}  // namespace

void ReportOutOfMemory(const char* caption) {
  ShowBox(SJ("メモリ容量が不足しています。処理を中断します。"), caption,
          kBoxOk | kBoxIconError | kBoxNoOwner);
}

void* AllocMemory(size_t n) {
  void* p = n <= SIZE_MAX - kSpare ? std::malloc(n + kSpare) : nullptr;
  if (!p) ReportOutOfMemory("malloc");
  return p;
}

void* ReallocMemory(void* block, size_t n) {
  void* p = n <= SIZE_MAX - kSpare ? std::realloc(block, n + kSpare) : nullptr;
  if (!p) ReportOutOfMemory("realloc");
  return p;
}

}  // namespace quenor
