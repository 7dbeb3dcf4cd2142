// Memory of the script machine's own records (values, stacks, tables, threads, objects): every
// block comes from the allocation wrappers, and running out ends the run in one orderly way.
#pragma once
#include <cstddef>

namespace quenor {

// AllocMemory / ReallocMemory of `n` bytes. On failure the wrapper has shown its out-of-memory
// box; the script machine then logs where it was, runs the abort clean-up and ends the process
// with exit code -1: none of these return null. Blocks are released with free().
void* VmAlloc(size_t n);
void* VmAllocZeroed(size_t count, size_t size);  // count * size bytes, zeroed (overflow: failure)
void* VmRealloc(void* block, size_t n);

// The end of the run after an allocation of `n` bytes for `what` failed (the box already shown).
[[noreturn]] void VmOutOfMemory(const char* what, size_t n);

}  // namespace quenor
