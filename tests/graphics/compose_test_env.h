// Shared set-up of the compositor, sprite and presenter tests: CLIENT_WIDTH 64 (cells of 4 x 8
// pixels), a test clock, an empty sprite and grid list, and page builders.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/image_cache.h"
#include "graphics/image_readers.h"
#include "graphics/kernels.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "vm/handles.h"

namespace quenor::test {

// A page filled with noise (seeded), optionally with a noisy alpha page of its own.
inline TPage* NoisePage(i32 w, i32 h, u32 seed, bool alpha = false, bool is8 = false) {
  TPage* p = is8 ? CreatePage8(w, h, false) : CreatePage24(w, h, false);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < p->ByteCount(); ++i) p->bits[i] = static_cast<u8>(rng());
  if (alpha) {
    p->alphaPage = CreatePage8(w, h, false);
    for (size_t i = 0; i < p->alphaPage->ByteCount(); ++i) p->alphaPage->bits[i] = static_cast<u8>(rng());
    p->ownsAlpha = 1;
  }
  return p;
}

// The cells of a page's grid as text rows ("1100/0011"), "" without a grid.
inline std::string GridCells(const TPage* page) {
  const TDirtyGrid* g = FindDirtyGrid(page);
  if (!g) return "";
  std::string s;
  for (i32 r = 0; r < g->rows; ++r) {
    if (r) s += '/';
    for (i32 c = 0; c < g->columns; ++c) s += g->cells[static_cast<size_t>(r * g->columns + c)] ? '1' : '0';
  }
  return s;
}

// The reference for one blit, built from the kernels themselves on the scalar path.
inline void ReferenceBlit(TPage* src, const TRect& sr, TPage* dst, const TRect& dr, int t) {
  switch (src->drawMode) {
    case 1: AdditiveBlit(src, sr, dst, dr, t); return;
    case 3: MultiplyBlit(src, sr, dst, dr, t); return;
    case 4: LightenBlit(src, sr, dst, dr, t); return;
    default: break;
  }
  if (src->alphaPage) {
    AlphaBlendCopy(src, sr, dst, dr, t);
    return;
  }
  if (t == 0) CopyPageRect(src, sr, dst, dr);
  else CrossFadeCopy(src, sr, dst, dr, t);
  if (TPage* a = dst->alphaPage) {
    for (i32 y = dr.y; y < dr.y + dr.h; ++y)
      for (i32 x = dr.x; x < dr.x + dr.w; ++x) a->Row(y)[x] = t == 0 ? 0 : static_cast<u8>((a->Row(y)[x] * t) >> 8);
  }
}

// The graphics state every compositor test starts from, with the given env text.
inline void BeginCompose(const std::string& env) {
  SetEnvTextForTests(env + "[EOF]\n");
  ResetAccessorsForTests();
  ReleaseSpriteAll();
  ResetCompositorForTests();
  ResetPresenterForTests();
  SetSpriteStepHooks({});
}
inline void EndCompose() {
  ReleaseSpriteAll();
  ResetCompositorForTests();
  ResetPresenterForTests();
  ClearImageCache();
  ResetImageReaderState();
  ReleasePageAll();
  ClearHandleTable();
  SetKernelPath(TKernelPath::kAvx2);
  SetEnvTextForTests("");
  ResetAccessorsForTests();
}

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override { Begin("CLIENT_WIDTH\t64\nCLIENT_HEIGHT\t48\n"); }
  void TearDown() override { End(); }

  void Begin(const std::string& env) {
    UseTestClock(true);
    SetTestClock(50000);
    BeginCompose(env);
  }
  void End() {
    EndCompose();
    UseTestClock(false);
  }

  static TPage* Noise(i32 w, i32 h, u32 seed, bool alpha = false, bool is8 = false) {
    return NoisePage(w, h, seed, alpha, is8);
  }
  static TPage* Copy(const TPage* p) { return CopyPage(p, false); }
  static std::vector<u8> Bytes(const TPage* p) { return std::vector<u8>(p->bits, p->bits + p->ByteCount()); }
  // A sprite of the whole page placed at (x, y) on dst.
  static TSprite* Place(TPage* src, TPage* dst, i32 x, i32 y, i32 t = 0) {
    TSprite* s = NewSprite(src, 0, 0, src->width, src->height, dst);
    s->x = x;
    s->y = y;
    s->transparency = t;
    return s;
  }
  static std::string Cells(const TPage* page) { return GridCells(page); }
};

}  // namespace quenor::test
