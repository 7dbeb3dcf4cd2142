// pic_exists through the real dispatcher: the call answers whether an image file exists.
#include "vm/dispatch_fixture.h"

#include "graphics/image_cache.h"
#include "graphics/image_readers.h"
#include "image_test_env.h"
#include "png_writer.h"

namespace quenor {
namespace {

// Pushes a name on the script stack, calls through the dispatcher and reads the answer, with image
// files held in memory. The fixture installs those files after the dispatcher's own setup, and
// TearDown drops cached images and reader state before the files are uninstalled.
class PicExistsTest : public disptest::DispatchFixture {
 protected:
  void SetUp() override {
    DispatchFixture::SetUp();
    test::InstallMemFiles(&files_);
    ClearImageCache();
    ResetImageReaderState();
    RegisterImageSyscalls();
  }
  void TearDown() override {
    ClearImageCache();
    ResetImageReaderState();
    test::UninstallMemFiles();
    DispatchFixture::TearDown();
  }
  test::MemFiles files_;
};

// "chara_" has no file of its own, but chara.png is RGBA and its alpha channel answers for the
// mask; bg.jpg offers none, so "bg_" gives 0.
TEST_F(PicExistsTest, AnswersForBaseNamesMasksAndMissingFiles) {
  test::PngDesc rgba{.w = 2, .h = 1, .colourType = 6, .rows = {1, 2, 3, 4, 5, 6, 7, 8}};
  files_.files["chara.png"] = test::MakePng(rgba);
  files_.files["bg.jpg"] = {0xFF, 0xD8};
  struct Case {
    const char* name;
    i32 expect;
  } cases[] = {{"chara", 1}, {"event\\chara_", 1}, {"bg", 1}, {"none", 0}, {"bg_", 0}};
  for (const Case& c : cases) {
    const i32 base = Top();
    StackPushString(c.name);
    Call(0xD3C06820, 1);
    // The result replaces the argument in the slot at base.
    ASSERT_EQ(Top(), base + 1) << c.name;
    EXPECT_EQ(Slot(base).type, kTypeInt);
    EXPECT_EQ(Slot(base).payload.i, c.expect) << c.name;
    StackPop();
  }
}

}  // namespace
}  // namespace quenor
