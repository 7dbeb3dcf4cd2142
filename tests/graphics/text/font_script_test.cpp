// The font calls from assembled script objects run by the real interpreter: arguments in script
// order, one result each, text on the front page, reports, and the stack freed with the thread.
#include <filesystem>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/text/font_calls.h"
#include "graphics/text/font_record.h"
#include "platform/font.h"
#include "platform/settings_store.h"
#include "vm/vm_fixture.h"

namespace quenor {
namespace {

class FontScriptTest : public vmtest::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    SetSettingsRootsForTests((root_ / "config").string(), (root_ / "machine").string());
    SetEnvTextForTests("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
    ResetAccessorsForTests();
    SetFontBackend(&stub_);
    ResetFontStateForTests();
    ResetCompositorForTests();
    ResetPresenterForTests();
    page_ = CreatePage24(160, 60, false);
    SetFrontPage(page_);
    ChangeFrontPage(page_);
    RegisterFontSyscalls();
  }
  void TearDown() override {
    ResetCompositorForTests();
    ResetPresenterForTests();
    ReleasePageAll();
    ResetFontStateForTests();
    SetFontBackend(nullptr);
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    SetSettingsRootsForTests("", "");
    VmTest::TearDown();
  }
  // CP932 text as an assembler string.
  static std::string PushText(const std::string& cp932) {
    std::string s = " push.s \"";
    for (unsigned char c : cp932) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
    return s + "\"\n";
  }
  TColor Pixel(i32 x, i32 y) const {
    const u8* q = page_->Row(y) + 3 * x;
    return static_cast<TColor>(q[2]) | (static_cast<TColor>(q[1]) << 8) | (static_cast<TColor>(q[0]) << 16);
  }

  StubFontBackend stub_;
  TPage* page_ = nullptr;
};

TEST_F(FontScriptTest, AScriptDrawsOutlinedTextWhereItLocatedIt) {
  const std::string handle = std::to_string(ScriptHandleOfPage(page_));
  std::string body;
  body += " push.i " + std::to_string(0x10000FF) + "\n push.i 16777215\n sys.d fontout_color 2\n";
  body += " push.i 20\n push.i 10\n push.i " + handle + "\n sys.d fontout_locate 3\n";
  body += PushText(std::string("AB") + SJ("漢")) + " sys fontout 1\n" + vmtest::kCapture + " pop\n";
  body += PushText("B") + " sys fontout 1\n" + vmtest::kCapture + " pop\n";
  EXPECT_EQ(RunBody(body), 5);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].value.type, kTypeInt);
  EXPECT_EQ(g_captured[0].value.payload.i, 0);
  EXPECT_EQ(g_captured[0].height, 1);
  EXPECT_TRUE(g_reports.empty());
  // "A" (code 65) covers columns 11..18 and rows 23..38; its outline one pixel around it, red.
  EXPECT_EQ(Pixel(11, 23), 0xFFFFFFu);
  EXPECT_EQ(Pixel(10, 22), 0x0000FFu);
  EXPECT_EQ(Pixel(9, 22), 0u);
  // The second call continued after the first text's 40 pixels: its "B" starts at column 51.
  EXPECT_EQ(Pixel(51, 21), 0xFFFFFFu);
  EXPECT_EQ(Pixel(50, 21), 0x0000FFu);
  // The thread ended with the script: its stack went with it (nothing leaks).
  EXPECT_EQ(GetThreadCount(), 0);
}

TEST_F(FontScriptTest, ScriptErrorsAreReportedAndTheCallsGoOn) {
  std::string body;
  body += " push.i 3\n push.i 2\n push.i 123456\n sys.d fontout_locate 3\n";
  body += PushText("missing.ttf") + " sys load_font 1\n" + vmtest::kCapture + " pop\n";
  body += " sys.d font_push 0\n sys.d font_pop 0\n sys.d font_pop 0\n";
  body += PushText(SJ("ＭＳ 明朝")) + " sys.d fontout_font 1\n";
  body += PushText("A") + " sys fontout 1\n" + vmtest::kCapture + " pop\n";
  EXPECT_EQ(RunBody(body), 5);
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[1].value.payload.i, 0);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[0].find("fontout_locate: 出力先ページが存在しません"), std::string::npos);
  EXPECT_NE(g_reports[1].find("load_font: ファイル[missing.ttf]が存在しません"), std::string::npos);
  // The popped record was the located one: "A" went to the front page at (0, 0) in the new
  // record, drawn overstruck as a mincho face.
  ASSERT_FALSE(stub_.requests.empty());
  EXPECT_EQ(stub_.requests.back().face, SJ("ＭＳ 明朝"));
  EXPECT_EQ(Pixel(1, 3), 0xFFFFFFu);
}

}  // namespace
}  // namespace quenor
