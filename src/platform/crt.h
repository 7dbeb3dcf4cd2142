// The C runtime behaviour scripts and saved games depend on: rand/srand and atoi as the engine had them.
#pragma once
#include "platform/types.h"

namespace quenor {

constexpr int kEngineRandMax = 32767;

// The engine's one random generator: x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF.
// Seed 1 gives 41, 18467, 6334, 26500, 19169. Shared by every caller (main thread only).
void EngineSrand(u32 seed);
int EngineRand();

// atoi as the engine's runtime had it: leading blanks (space, \t\n\v\f\r), optional sign,
// decimal digits; saturates at INT_MIN / INT_MAX; no digits gives 0. Stops at the first
// non-digit. `end` (optional) receives the position after the last consumed character.
i32 ParseIntLikeAtoi(const char* s, const char** end = nullptr);

}  // namespace quenor
