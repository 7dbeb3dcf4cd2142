// The graphics benchmarks' shared set-up: patterned pictures and a clean screen of a given size.
#pragma once
#include <random>
#include <string>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"

namespace quenor::bench {

// A 24-bit picture of a noisy diagonal pattern, the same for the same seed.
inline TPage* Picture(i32 w, i32 h, u32 seed) {
  TPage* p = CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (i32 y = 0; y < h; ++y) {
    u8* row = p->Row(y);
    for (i32 x = 0; x < 3 * w; ++x) row[x] = static_cast<u8>((x * 3 + y * 5 + (rng() & 15)) & 255);
  }
  return p;
}

// Frees every sprite and page, sets CLIENT_WIDTH/CLIENT_HEIGHT to w x h and makes a new front
// page of that size (its cells from CLIENT_WIDTH).
inline TPage* ScreenPage(i32 w, i32 h) {
  ReleaseSpriteAll();
  ResetCompositorForTests();
  ResetPresenterForTests();
  ReleasePageAll();
  SetEnvTextForTests("CLIENT_WIDTH " + std::to_string(w) + "\nCLIENT_HEIGHT " + std::to_string(h) + "\n[EOF]\n");
  ResetAccessorsForTests();
  TPage* front = CreatePage24(w, h, true);
  ChangeFrontPage(front);
  return front;
}

}  // namespace quenor::bench
