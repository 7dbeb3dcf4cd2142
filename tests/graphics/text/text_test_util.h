// Set-up of the text tests: the shell test's temporary folder, settings store and script
// thread, the stub font backend, a 24-bit front page, recorded dirty rectangles, and helpers
// that show masks and pages as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_calls.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_pages.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "shell/shell_test_util.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"

namespace quenor::texttest {

struct DirtyMark {
  TPage* page;
  TRect rect;
};

inline TPage*& FrontPageSlot() {
  static TPage* p = nullptr;
  return p;
}
inline std::vector<DirtyMark>& DirtyMarks() {
  static std::vector<DirtyMark> v;
  return v;
}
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
    front_ = CreatePage24(160, 60, false);
    FrontPageSlot() = front_;
    DirtyMarks().clear();
    TTextPageHooks hooks;
    hooks.front_page = [] { return FrontPageSlot(); };
    hooks.mark_dirty = [](TPage* page, const TRect& r) { DirtyMarks().push_back({page, r}); };
    SetTextPageHooks(hooks);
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
    ReleasePageAll();
    FrontPageSlot() = nullptr;
    SetTextPageHooks(TTextPageHooks{});
    ResetFontStateForTests();
    SetFontBackend(nullptr);
    ClearSkipModes();
    ResetScriptErrorHooks();
    ShellTest::TearDown();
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
