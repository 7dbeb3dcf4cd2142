// Allocation wrappers: every block is 32 bytes larger than asked; failure shows a box and gives null.
#pragma once
#include <cstddef>

namespace quenor {

// malloc(n + 32). On failure (or when n + 32 does not fit) shows "メモリ容量が不足しています。
// 処理を中断します。" captioned "malloc" and returns null; the caller decides what follows.
void* AllocMemory(size_t n);

// realloc(block, n + 32). On failure the same box captioned "realloc"; returns null and the
// old block stays valid (the caller must keep its old pointer).
void* ReallocMemory(void* block, size_t n);

// The out-of-memory box of the two wrappers, for tables held in standard containers.
void ReportOutOfMemory(const char* caption);

// Blocks are released with the standard free().

}  // namespace quenor
