// Images through the engine's own file layer: loose files found by base name (any case), read
// through Ffopen, and the "PNG エラー" box through the real box module.
#include "files/files_test_util.h"

#include "files/archive.h"
#include "graphics/image_cache.h"
#include "graphics/image_readers.h"
#include "graphics/own_images.h"
#include "rctpack.h"
#include "platform/sjis.h"
#include "png_writer.h"

namespace quenor {
namespace {

class ImageFilesTest : public testing_files::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    ClearImageCache();
    ResetImageReaderState();
    ResetOwnImageState();
    SetArchiveBaseDir(dir_.c_str());
  }
  void TearDown() override {
    ClearImageCache();
    ResetImageReaderState();
    ReleasePageAll();
    FilesTest::TearDown();
  }
  void Write(const std::string& name, const std::vector<u8>& bytes) {
    testing_files::WriteFile(Path(name), std::string(bytes.begin(), bytes.end()));
  }
};

TEST_F(ImageFilesTest, LooseFilesResolveAndLoad) {
  Write("bg01.png", test::MakePng(test::PngDesc{.w = 2, .h = 1, .colourType = 2, .rows = {10, 20, 30, 40, 50, 60}}));
  Write("BG02.RCT", rctpack::MakeRct({1, 2, 3, 4, 5, 6}, 2, 1));
  std::string file;
  ASSERT_EQ(ResolveImageName("event\\bg01", &file), 0);
  EXPECT_EQ(file, "bg01.png");
  TPage* p = LoadImageCopy(file.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Row(0)[3], 60);  // blue of the second pixel
  ASSERT_EQ(ResolveImageName("bg02", &file), 0);
  EXPECT_EQ(file, "bg02.rct");
  TPage* r = LoadImageCopy(file.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Row(0)[5], 6);
  EXPECT_EQ(OwnImageWidth("bg02.rct"), 2);
  EXPECT_TRUE(boxes_.Records().empty());
}

TEST_F(ImageFilesTest, BrokenPngShowsTheBox) {
  Write("bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  TPage* p = LoadImageCopy("bad.png");
  ASSERT_NE(p, nullptr);  // the placeholder
  auto records = boxes_.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].text, SJ("PNG エラー"));
  EXPECT_EQ(records[0].caption, SJ("PNG エラー"));
  EXPECT_EQ(records[0].style, kBoxOk | kBoxIconError | kBoxNoOwner);
}

}  // namespace
}  // namespace quenor
