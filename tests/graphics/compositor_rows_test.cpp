// Redrawn frames against the cells redrawn one by one with the scalar kernels: a scene of every
// draw mode, 8-bit sources, opaque copies and alpha masks in runs that hide what lies under
// them, clipped, windowed and hidden sprites, on every kernel path and split between threads;
// and the pages that are redrawn cell by cell.
#include <cstring>

#include "compose_test_env.h"

namespace quenor {
namespace {
using test::ReferenceBlit;

// An alpha page in runs of 1..150 bytes of one value each, values around the copy and keep
// thresholds of transparencies -2..1 (opaque ones most often), or noise.
void RunAlpha(TPage* p, u32 seed) {
  p->alphaPage = CreatePage8(p->width, p->height, false);
  p->ownsAlpha = 1;
  std::mt19937 rng(seed);
  const int values[] = {0, 0, 0, 1, 2, 3, 128, 254, 255, 255, -1};
  for (i32 y = 0; y < p->height; ++y) {
    u8* row = p->alphaPage->Row(y);
    for (i32 x = 0; x < p->width;) {
      const i32 n = std::min<i32>(p->width - x, static_cast<i32>(1 + rng() % 150));
      const int v = values[rng() % std::size(values)];
      for (i32 i = 0; i < n; ++i) row[x + i] = static_cast<u8>(v < 0 ? rng() : static_cast<u32>(v));
      x += n;
    }
  }
}

class ComposeRowsTest : public test::ComposeTest {
 protected:
  struct Layer {
    TPage* page;
    TRect src;  // the sprite's window on its page
    i32 x, y, t;
  };

  // A sprite showing `src` of `page` at (x, y) on `dst`, drawn as the layers are.
  TSprite* Add(TPage* page, TRect src, i32 x, i32 y, i32 t, TPage* dst) {
    TSprite* s = NewSprite(page, src.x, src.y, src.w, src.h, dst);
    s->x = x;
    s->y = y;
    s->transparency = t;
    layers.push_back(Layer{page, src, x, y, t});
    return s;
  }
  TSprite* Add(TPage* page, i32 x, i32 y, i32 t, TPage* dst) {
    return Add(page, TRect{0, 0, page->width, page->height}, x, y, t, dst);
  }

  // The scene on `f`, oldest sprite first: what every case draws.
  void Scene(TPage* f) {
    const i32 w = f->width, h = f->height;
    Add(Noise(w, h, 1), 0, 0, 0, f);
    Add(Noise(120, 30, 2, false, true), 150, 5, 0, f);  // 8-bit copy
    TPage* a = Noise(200, 36, 3);
    RunAlpha(a, 30);
    Add(a, -20, 2, 0, f);  // clipped on the left
    TPage* b = Noise(180, 30, 4);
    RunAlpha(b, 40);
    Add(b, 140, 12, -1, f);  // beyond the right edge
    TPage* c = Noise(160, 25, 5, false, true);
    RunAlpha(c, 50);
    Add(c, 30, 20, 1, f);  // 8-bit through alpha, beyond the bottom
    Add(Noise(90, 20, 6), 100, 0, 100, f);
    Add(Noise(70, 20, 7, false, true), 10, 8, 77, f);
    for (i32 mode : {1, 3, 4}) {
      TPage* m = Noise(60, 16, 8 + static_cast<u32>(mode));
      m->drawMode = mode;
      Add(m, 60 * mode, 20, mode == 3 ? 0 : 30, f);
    }
    TPage* m8 = Noise(40, 10, 12, false, true);
    m8->drawMode = 1;  // an 8-bit page drawn additively draws nothing
    Add(m8, 0, 0, 0, f);
    Add(layers[0].page, TRect{10, 5, 100, 20}, 180, 18, 0, f);  // a window on the background
    TPage* d = Noise(120, 40, 13);
    RunAlpha(d, 60);
    Add(d, 60, 0, -2, f);
    TPage* e = Noise(150, 30, 14);
    RunAlpha(e, 70);
    Add(e, 120, 6, 200, f);
    // Neither drawn: a hidden sprite and a fully transparent one.
    NewSprite(layers[0].page, 0, 0, 50, 50, f)->hideCount = -1;
    NewSprite(a, 0, 0, a->width, a->height, f)->transparency = 255;
  }

  // `want` redrawn as the compositor's cells are one by one (the dirty ones of `cells`, in
  // GridCells' form), every layer into each in turn on the scalar path; sprites showing `f`
  // read `want` instead.
  void Reference(TPage* f, TPage* want, const std::string& cells) {
    SetKernelPath(TKernelPath::kScalar);
    const i32 cw = DirtyCellWidth(), ch = DirtyCellHeight();
    const i32 columns = (f->width + cw - 1) / cw;
    for (i32 r = 0; r * ch < f->height; ++r) {
      for (i32 c = 0; c < columns; ++c) {
        if (cells[static_cast<size_t>(r * (columns + 1) + c)] != '1') continue;
        const TRect cell{c * cw, r * ch, std::min(cw, f->width - c * cw), std::min(ch, f->height - r * ch)};
        for (const Layer& l : layers) {
          const i32 x0 = std::max(cell.x, l.x), y0 = std::max(cell.y, l.y);
          const i32 x1 = std::min(cell.x + cell.w, l.x + l.src.w), y1 = std::min(cell.y + cell.h, l.y + l.src.h);
          if (x1 <= x0 || y1 <= y0) continue;
          TPage* src = l.page == f ? want : l.page;
          TRect sr{l.src.x + x0 - l.x, l.src.y + y0 - l.y, x1 - x0, y1 - y0}, dr{x0, y0, x1 - x0, y1 - y0};
          if (ClipCopyRects(src, sr, want, dr) == 0) ReferenceBlit(src, sr, want, dr, l.t);
        }
      }
    }
  }

  std::vector<Layer> layers;
};

// The whole frame redrawn, on every kernel path, on one thread and in bands on several.
TEST_F(ComposeRowsTest, RedrawnFramesEqualTheCellsRedrawnOneByOne) {
  TPage* f = Noise(300, 40, 99);  // 75 x 5 cells
  ChangeFrontPage(f);
  Scene(f);
  TPage* want = Copy(f);
  Reference(f, want, Cells(f));
  for (TKernelPath path : {TKernelPath::kScalar, TKernelPath::kSse2, TKernelPath::kAvx2}) {
    for (int threads : {1, 2, 3, 7}) {
      SetComposeThreads(threads);
      SetKernelPath(path);
      std::memset(f->bits, 0xAB, f->ByteCount());
      MarkWholePageDirty(f);
      ComposeFrame();
      EXPECT_EQ(Bytes(f), Bytes(want)) << "path " << static_cast<int>(path) << ", threads " << threads;
    }
  }
  SetComposeThreads(0);
}

// Scattered dirty cells: those are redrawn, every other pixel keeps what it held.
TEST_F(ComposeRowsTest, OnlyTheDirtyCellsAreRedrawn) {
  TPage* f = Noise(300, 40, 98);
  ChangeFrontPage(f);
  Scene(f);
  ComposeFrame();
  const TRect marks[] = {{3, 3, 10, 10}, {100, 0, 50, 8}, {290, 30, 20, 20}, {0, 17, 300, 2}, {150, 33, 1, 1}};
  for (int threads : {1, 3}) {
    SetComposeThreads(threads);
    std::memset(f->bits, 0xAB, f->ByteCount());
    for (const TRect& m : marks) MarkPageDirty(f, m);
    const std::string cells = Cells(f);
    ASSERT_EQ(cells.substr(0, 10), "1111000000");
    TPage* want = Copy(f);
    Reference(f, want, cells);
    SetKernelPath(TKernelPath::kAvx2);
    ComposeFrame();
    EXPECT_EQ(Bytes(f), Bytes(want)) << "threads " << threads;
    EXPECT_EQ(f->Row(39)[0], 0xAB);  // cell (0, 4): never marked
    EXPECT_EQ(Cells(f).find('1'), std::string::npos);
  }
  SetComposeThreads(0);
}

// Pages whose pixels depend on the cell they are drawn in are redrawn cell by cell: a front
// page with an alpha page of its own, a sprite whose alpha page covers only part of it, a
// sprite showing the front page itself.
TEST_F(ComposeRowsTest, PagesThatDependOnTheCellAreRedrawnCellByCell) {
  enum Kind { kDestinationAlpha, kShortAlpha, kShowsItself };
  for (Kind kind : {kDestinationAlpha, kShortAlpha, kShowsItself}) {
    End();
    Begin("CLIENT_WIDTH\t64\nCLIENT_HEIGHT\t48\n");
    layers.clear();
    TPage* f = Noise(300, 40, 97, kind == kDestinationAlpha);
    ChangeFrontPage(f);
    Scene(f);
    if (kind == kShortAlpha) {
      TPage* s = Noise(90, 30, 15);
      s->alphaPage = Noise(61, 19, 16, false, true);  // ends inside cells
      s->ownsAlpha = 1;
      Add(s, 37, 5, 0, f);
    } else if (kind == kShowsItself) {
      Add(f, TRect{0, 0, 120, 30}, 50, 9, 0, f);
    }
    TPage* want = Copy(f);
    if (f->alphaPage) want->alphaPage = Copy(f->alphaPage);
    Reference(f, want, Cells(f));
    SetComposeThreads(3);
    SetKernelPath(TKernelPath::kAvx2);
    ComposeFrame();
    SetComposeThreads(0);
    EXPECT_EQ(Bytes(f), Bytes(want)) << "case " << kind;
    if (f->alphaPage) EXPECT_EQ(Bytes(f->alphaPage), Bytes(want->alphaPage)) << "alpha page, case " << kind;
  }
}

}  // namespace
}  // namespace quenor
