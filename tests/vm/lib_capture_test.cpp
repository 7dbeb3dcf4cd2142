// The BMP writer and the capture command: header fields and rows checked byte by byte, a file
// read back by an independent reader (netpbm's bmptopnm) equal to the visible front page, the
// shaken view, refusals, and the capture's dated name, folder and failures.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "files/main_window.h"
#include "files/settings.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "lib_test_util.h"
#include "platform/hostpath.h"
#include "platform/text_entry.h"
#include "platform/window.h"

namespace quenor::libtest {
namespace {

namespace fs = std::filesystem;

// Checks the BMP writer and the capture command built around it. A test paints a front page with a
// known pattern, calls WriteBmpFile or SaveScreenCapture, and compares the file on disk with the
// page's own pixels. The name prompt is answered by a scripted backend, and the clock can be fixed
// so that proposed names are predictable. Front page, screen shake, main window and current folder
// are global, so the fixture and the tests put them back afterwards.
class LibCaptureTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    game_ = root_ / "game";
    fs::create_directories(game_);
    SetEngineCurrentDir(game_.string());
    SetTextEntryBackend(&entry_);
  }
  // The backend points at a member of this fixture, so it is unhooked before the fixture goes
  // away. The front page is likewise unset before all pages are released, which also frees those
  // left over from repeated MakeFront calls.
  void TearDown() override {
    SetTextEntryBackend(nullptr);
    SetLibraryLocalTimeForTests(nullptr);
    SetFrontPage(nullptr);
    ResetCompositorForTests();
    ResetPresenterForTests();
    ReleasePageAll();
    SetMainWindow(0);
    ResetWindowLayer();
    SetEngineCurrentDir(fs::current_path().string());
    LibTest::TearDown();
  }
  // A front page whose pixel (x, y) is blue x*7+y, green y*11, red x^y.
  TPage* MakeFront(i32 w, i32 h) {
    TPage* p = CreatePage24(w, h, false);
    for (i32 y = 0; y < h; ++y)
      for (i32 x = 0; x < w; ++x) {
        u8* px = p->Row(y) + 3 * x;
        // The cast keeps the low eight bits, so wide pages wrap: x = 37, y = 0 gives 259, stored
        // as 3.
        px[0] = static_cast<u8>(x * 7 + y);
        px[1] = static_cast<u8>(y * 11);
        px[2] = static_cast<u8>(x ^ y);
      }
    SetFrontPage(p);
    return p;
  }
  static std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Reads a little-endian number. Going through u8 stops bytes of 0x80 and above from being
  // sign-extended, and the top byte is widened to u32 because shifting it by 24 as an int could
  // overflow.
  static u32 U32(const std::string& b, size_t at) {
    return static_cast<u8>(b[at]) | static_cast<u8>(b[at + 1]) << 8 | static_cast<u8>(b[at + 2]) << 16 |
           static_cast<u32>(static_cast<u8>(b[at + 3])) << 24;
  }
  fs::path game_;
  ScriptedTextEntryBackend entry_;
};

TEST_F(LibCaptureTest, ASmallPageIsWrittenFieldByFieldWithRowsBottomUp) {
  TPage* p = MakeFront(3, 2);
  const std::string path = (root_ / "small.bmp").string();
  ASSERT_EQ(WriteBmpFile(path), 0);
  // The lengths are given explicitly because a literal would otherwise end at its first zero byte.
  // The file size 0x50 is 80: 54 header bytes, two rows of 12 and two closing bytes. The pixels
  // start at 0x36 = 54, and the image size 0x18 = 24 leaves out the closing bytes.
  std::string expected =
      std::string("BM") + std::string("\x50\x00\x00\x00", 4) + std::string(4, '\0') + std::string("\x36\x00\x00\x00", 4) +
      std::string("\x28\x00\x00\x00\x03\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00", 16) + std::string(4, '\0') +
      std::string("\x18\x00\x00\x00", 4) + std::string(16, '\0');
  // Row y = 1 first, then y = 0; nine pixel bytes and three of padding each.
  for (int y : {1, 0}) {
    // Page rows are already blue, green, red as BMP wants them, so they can be compared without
    // reordering.
    expected.append(reinterpret_cast<const char*>(p->Row(y)), 9);
    expected.append(3, '\0');
  }
  // Two zero bytes follow the pixel data and are counted in the file size.
  expected.append(2, '\0');
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(LibCaptureTest, RowsOf638PixelsArePaddedTo1916Bytes) {
  MakeFront(638, 3);
  const std::string path = (root_ / "wide.bmp").string();
  ASSERT_EQ(WriteBmpFile(path), 0);
  const std::string b = ReadBytes(path);
  // 638 pixels take 1914 bytes, rounded up to the next multiple of four: 1916. With three rows the
  // file has 54 + 5748 + 2 = 5804 bytes.
  ASSERT_EQ(b.size(), 54u + 1916u * 3u + 2u);
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 18), 638u);
  EXPECT_EQ(U32(b, 22), 3u);
  EXPECT_EQ(U32(b, 34), 1916u * 3u);
  // The two padding bytes of the first stored row, which is the bottom one of the page.
  EXPECT_EQ(b.substr(54 + 1914, 2), std::string(2, '\0'));
}

// The file as netpbm's reader sees it, as RGB rows top-down; false when it cannot read it.
bool ReadWithNetpbm(const std::string& bmp, i32* w, i32* h, std::string* rgb) {
  const std::string ppm = bmp + ".ppm";
  if (std::system(("bmptopnm '" + bmp + "' >'" + ppm + "' 2>/dev/null").c_str()) != 0) return false;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> *w >> *h >> maxval;
  // Formatted reading stops right after the maximum value. The single whitespace byte that follows
  // must be skipped, or every colour byte would be shifted by one.
  in.get();
  if (magic != "P6" || maxval != 255) return false;
  rgb->assign(static_cast<size_t>(*w) * *h * 3, '\0');
  in.read(rgb->data(), static_cast<std::streamsize>(rgb->size()));
  // A file that ends early counts as unreadable instead of leaving black pixels at the end.
  return in.gcount() == static_cast<std::streamsize>(rgb->size());
}

TEST_F(LibCaptureTest, AnIndependentReaderSeesTheVisibleFrontPage) {
  if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    const char* what;
    i32 w, h, shake_x, shake_y;
    TRect visible;
  };
  // A negative shake cuts off the left and top: -3, -2 on a 17 x 5 page leaves 14 x 3 starting at
  // (3, 2). A positive shake is expected to cut nothing, so the whole 10 x 4 page is saved.
  const Case cases[] = {
      {"whole page", 17, 5, 0, 0, {0, 0, 17, 5}},
      {"shaken up and left", 17, 5, -3, -2, {3, 2, 14, 3}},
      {"shaken down and right", 10, 4, 4, 1, {0, 0, 10, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPage* p = MakeFront(c.w, c.h);
    SetScreenShake(c.shake_x, c.shake_y);
    const std::string path = (root_ / "shot.bmp").string();
    ASSERT_EQ(WriteBmpFile(path), 0);
    i32 w = 0, h = 0;
    std::string rgb;
    ASSERT_TRUE(ReadWithNetpbm(path, &w, &h, &rgb));
    ASSERT_EQ(w, c.visible.w);
    ASSERT_EQ(h, c.visible.h);
    int wrong = 0;
    for (i32 y = 0; y < h; ++y)
      for (i32 x = 0; x < w; ++x) {
        const u8* px = p->Row(c.visible.y + y) + 3 * (c.visible.x + x);
        const char* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        // The page holds blue first and the reader gives red first, hence the crossed indices.
        // Each differing pixel adds one, so a bad file gives a single failure with a count and not
        // one per pixel.
        wrong += static_cast<u8>(q[0]) != px[2] || static_cast<u8>(q[1]) != px[1] || static_cast<u8>(q[2]) != px[0];
      }
    EXPECT_EQ(wrong, 0);
    SetScreenShake(0, 0);
  }
}

TEST_F(LibCaptureTest, NothingIsWrittenWithoutAVisible24BitFrontPage) {
  const std::string path = (root_ / "none.bmp").string();
  EXPECT_EQ(WriteBmpFile(path), 1);  // no front page
  TPage* grey = CreatePage8(8, 8, false);
  SetFrontPage(grey);
  EXPECT_EQ(WriteBmpFile(path), 1);
  MakeFront(8, 8);
  SetScreenShake(-8, 0);  // pushed wholly out of the window
  EXPECT_EQ(WriteBmpFile(path), 1);
  // None of the refusals above may leave even an empty file behind.
  EXPECT_FALSE(fs::exists(path));
  // With the shake undone the page is visible again, so the next call can fail only because of its
  // missing folder.
  SetScreenShake(0, 0);
  EXPECT_EQ(WriteBmpFile((root_ / "no-such-folder" / "x.bmp").string()), 1);
}

TEST_F(LibCaptureTest, CaptureProposesADatedNameAndWritesToTheCaptureFolder) {
  ResetWindowLayer();
  WindowDesc d;
  d.title = SJ("物語/第1章(12)");
  d.main = true;
  const WindowId w = CreateAppWindow(d);
  SetMainWindow(w);
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 112 and 10 mean November 2012, shown as 12年11月
  // in the name.
  t.tm_year = 112, t.tm_mon = 10, t.tm_mday = 3, t.tm_hour = 18, t.tm_min = 5, t.tm_sec = 9;
  SetLibraryLocalTimeForTests(&t);
  MakeFront(4, 4);
  entry_.PushAnswer(std::nullopt);  // first: cancelled
  // A cancelled prompt gives -1, but the request is still recorded, which lets the proposed name
  // be checked.
  EXPECT_EQ(SaveScreenCapture(), -1);
  ASSERT_EQ(entry_.requests.size(), 1u);
  // The caption's "/" cannot stand in a file name.
  EXPECT_EQ(Cp932ToUtf8(entry_.requests[0].initial), "物語_第1章(12)(12年11月03日 18時05分09秒).bmp");
  EXPECT_EQ(Cp932ToUtf8(entry_.requests[0].caption), "画面の保存(キャプチャ)");
  entry_.PushAnswer(std::string("shot"));
  EXPECT_EQ(SaveScreenCapture(), 0);
  // The answer had no extension, so .bmp was added. With no folder stored, the file goes to
  // savedata under the game folder.
  EXPECT_TRUE(fs::exists(game_ / "savedata" / "shot.bmp"));
  // The folder that was used is remembered in the settings, in CP932 and not UTF-8.
  EXPECT_EQ(ReadSettingString(GetRegGlobal(), GetRegLocal(), "CapFolder", ""), Utf8ToCp932((game_ / "savedata").string()));
  // In the quiet mode the name part is CAPTURE_NAME's default.
  ForceScriptErrorMode(1);
  // Cancelled again, since only the proposed name matters here.
  entry_.PushAnswer(std::nullopt);
  SaveScreenCapture();
  ForceScriptErrorMode(0);
  EXPECT_EQ(Cp932ToUtf8(entry_.requests.back().initial), "Capture_(12年11月03日 18時05分09秒).bmp");
}

TEST_F(LibCaptureTest, CaptureRefusesLongNamesAndFoldersOutsideTheGame) {
  MakeFront(4, 4);
  entry_.PushAnswer(std::string(200, 'n'));
  // The result is the same -1 as for a cancelled prompt; the message box is what tells the player
  // why.
  EXPECT_EQ(SaveScreenCapture(), -1);
  const auto records = boxes_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Cp932ToUtf8(records[0].text), "ファイル名が長すぎます");
  // A stored folder outside the game folder and the save root is not used.
  const fs::path outside = fs::temp_directory_path();
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "CapFolder", outside.c_str());
  // This answer already ends in .bmp, and the file is expected under exactly that name, with no
  // second extension.
  entry_.PushAnswer(std::string("elsewhere.bmp"));
  EXPECT_EQ(SaveScreenCapture(), 0);
  EXPECT_FALSE(fs::exists(outside / "elsewhere.bmp"));
  // The refused folder does not make the capture fail: it falls back to savedata and still returns
  // 0.
  EXPECT_TRUE(fs::exists(game_ / "savedata" / "elsewhere.bmp"));
  // One inside the game folder is.
  fs::create_directories(game_ / "shots");
  WriteSettingString(GetRegGlobal(), GetRegLocal(), "CapFolder", (game_ / "shots").c_str());
  entry_.PushAnswer(std::string("inside"));
  EXPECT_EQ(SaveScreenCapture(), 0);
  EXPECT_TRUE(fs::exists(game_ / "shots" / "inside.bmp"));
}

}  // namespace
}  // namespace quenor::libtest
