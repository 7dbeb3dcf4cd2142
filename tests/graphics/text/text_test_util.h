// Set-up of the text tests: the shell test's temporary folder, settings store and script
// thread, the stub font backend, a 24-bit front page with its dirty grid, and helpers that
// show masks, grids and pages as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_calls.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "shell/shell_test_util.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor::texttest {

// Texts of the script-error boxes shown (each answered with Retry).
inline std::vector<std::string>& Reports() {
  static std::vector<std::string> v;
  return v;
}

class TextTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    UseEnv("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
    SetFontBackend(&stub_);
    ResetFontStateForTests();
    CloseFontCache(OpenFontCache());
    ClearSkipModes();
    ResetCompositorForTests();
    ResetPresenterForTests();
    UseFrontPage(CreatePage24(160, 60, false));
    InstallFontRecordHooks();
    Reports().clear();
    ForceScriptErrorMode(0);
    TScriptErrorHooks err{};
    err.show_retry_error_box = [](std::string_view text) {
      Reports().emplace_back(text);
      return true;
    };
    SetScriptErrorHooks(err);
  }
  void TearDown() override {
    FreeAllThreads();
    CloseFontCache(OpenFontCache());
    ReleaseTextLinePage();
    ResetCompositorForTests();
    ResetPresenterForTests();
    ReleasePageAll();
    ResetFontStateForTests();
    SetFontBackend(nullptr);
    ClearSkipModes();
    ResetScriptErrorHooks();
    ShellTest::TearDown();
  }

  // Makes `page` the front page with a grid whose cells are all clean.
  void UseFrontPage(TPage* page) {
    front_ = page;
    SetFrontPage(page);
    ChangeFrontPage(page);
    ClearDirty();
  }
  void ClearDirty() {
    TDirtyGrid* g = FindDirtyGrid(front_);
    ASSERT_NE(g, nullptr);
    std::fill(g->cells.begin(), g->cells.end(), 0);
    g->anyDirty = 0;
  }
  // The front page's dirty cells as one row of '1' and '0' per grid row, "/" between rows
  // (cells of 40 x 72 pixels at CLIENT_WIDTH 640).
  std::string DirtyCells() const {
    const TDirtyGrid* g = FindDirtyGrid(front_);
    if (!g) return "";
    std::string s;
    for (i32 r = 0; r < g->rows; ++r) {
      if (r) s += '/';
      for (i32 c = 0; c < g->columns; ++c) s += g->cells[static_cast<size_t>(r * g->columns + c)] ? '1' : '0';
    }
    return s;
  }
  // The smallest rectangle holding every pixel of the front page that is not black.
  TRect InkBounds() const {
    i32 x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (i32 y = 0; y < front_->height; ++y)
      for (i32 x = 0; x < front_->width; ++x)
        if (Pixel(front_, x, y) != 0) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 < 0 ? TRect{} : TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

  // Starts the main thread and registers the font calls.
  void StartCalls() {
    StartThread();
    RegisterFontSyscalls();
  }

  // A record in the template's style on the front page, with the given size and width.
  TFontRecord Record(i32 size, i32 width) {
    TFontRecord r = NewFontRecord();
    r.size = size;
    r.width = width;
    return r;
  }

  // Rows of the line mask as text: '#' for 0, '.' for 255, '+' for anything between.
  static std::string MaskText(const u8* bits, i32 stride, i32 rows, i32 cols) {
    std::string s;
    for (i32 y = 0; y < rows; ++y) {
      for (i32 x = 0; x < cols; ++x) {
        const u8 v = bits[static_cast<i64>(y) * stride + x];
        s += v == 0 ? '#' : v == 255 ? '.' : '+';
      }
      s += '\n';
    }
    return s;
  }
  // One pixel of a 24-bit page as a colour word (r | g << 8 | b << 16).
  static TColor Pixel(const TPage* p, i32 x, i32 y) {
    const u8* q = p->Row(y) + 3 * x;
    return static_cast<TColor>(q[2]) | (static_cast<TColor>(q[1]) << 8) | (static_cast<TColor>(q[0]) << 16);
  }

  // True when exactly one report was shown and it ends with `message` (CP932).
  static bool ReportedOnly(const char* message) {
    const std::string m = message;
    return Reports().size() == 1 && Reports()[0].size() >= m.size() &&
           Reports()[0].compare(Reports()[0].size() - m.size(), m.size(), m) == 0;
  }

  StubFontBackend stub_;
  TPage* front_ = nullptr;
};

}  // namespace quenor::texttest
