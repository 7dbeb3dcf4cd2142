// PNG and BMP readers on files made here: colour types, masks and mask names, interlacing,
// the probes, the one-entry memories and damaged files.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "graphics/image_readers.h"
#include "image_test_env.h"
#include "png_writer.h"

namespace quenor {
namespace {
using test::MakeBmp;
using test::MakePng;
using test::PngDesc;

// Gives each test an empty set of files in memory and readers that remember nothing. The readers
// keep the name they read last, so without the resets a test could get the result of an earlier
// one that used the same name.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetImageReaderState();
    test::InstallMemFiles(&files_);
  }
  void TearDown() override {
    test::UninstallMemFiles();
    ResetImageReaderState();
    // The tests mostly drop the pages they load, so they are all released here. That also lets a
    // test expect a page count of 0.
    ReleasePageAll();
  }
  // Besides the contents by name, it counts the error boxes and opens, collects the log, and can
  // record a size that differs from the real one.
  test::MemFiles files_;
};

// w x h RGBA rows with distinct colours and alpha = (x + y) * 17.
PngDesc Rgba(int w, int h) {
  PngDesc s;
  s.w = w;
  s.h = h;
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s.rows.push_back(static_cast<u8>(x * 10));       // R
      s.rows.push_back(static_cast<u8>(y * 10));       // G
      s.rows.push_back(static_cast<u8>(x + y + 100));  // B
      // Alpha is 0 at the top left, reaches 255 where x + y is 15, and wraps from there on: 16 *
      // 17 is 272, stored as 16.
      s.rows.push_back(static_cast<u8>((x + y) * 17));
    }
  return s;
}

TEST_F(ReaderTest, RgbaColoursAndTheMaskNameOfTheSameFile) {
  files_.files["chara.png"] = MakePng(Rgba(5, 3));
  // Only chara.png was put in; the name with the underscore is answered from its alpha channel.
  EXPECT_EQ(PngExists("chara_.png"), 1);
  EXPECT_EQ(PngWidth("chara_.png"), 5);
  EXPECT_EQ(PngHeight("chara.png"), 3);
  TPage* c = LoadPng("chara.png");
  TPage* m = LoadPng("chara_.png");
  ASSERT_TRUE(c && m);
  EXPECT_FALSE(c->is8Bit);
  EXPECT_TRUE(m->is8Bit);
  EXPECT_EQ(c->keep, 0);
  // Pixel (4, 2), at three bytes per pixel.
  const u8* px = c->Row(2) + 3 * 4;
  EXPECT_EQ(px[0], 4 + 2 + 100);  // blue first
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 40);
  // Alpha is 6 * 17 = 102, so the mask holds 153. The top left pixel has alpha 0 and a mask of
  // 255.
  EXPECT_EQ(m->Row(2)[4], 255 - 6 * 17);
  EXPECT_EQ(m->Row(0)[0], 255);
  EXPECT_EQ(files_.pngBoxes, 0);
}

TEST_F(ReaderTest, PaletteGreyAndKeyColourTransparency) {
  PngDesc pal;
  pal.w = 8;
  pal.h = 2;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  // Entry i is (27i, 27i + 9, 27i + 18), so entry 2 is (54, 63, 72).
  for (int i = 0; i < 8 * 3; ++i) pal.palette.push_back(static_cast<u8>(i * 9));
  for (int i = 0; i < 16; ++i) pal.rows.push_back(static_cast<u8>(i % 8));
  files_.files["nomask.png"] = MakePng(pal);
  // Set only after nomask.png was made, so that file has no transparency. Seven alphas serve eight
  // entries: 5 is clear, 6 is half clear, and 7 has none and counts as opaque.
  pal.transAlpha = {255, 255, 255, 255, 255, 0, 128};
  files_.files["pal.png"] = MakePng(pal);
  PngDesc grey;
  grey.w = 3;
  grey.h = 1;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {7, 50, 7};
  grey.transKey = true;
  // Both pixels of value 7 become transparent, the 50 between them stays opaque.
  grey.keyGrey = 7;
  files_.files["grey.png"] = MakePng(grey);
  PngDesc rgb;
  rgb.w = 2;
  rgb.h = 1;
  rgb.colourType = PNG_COLOR_TYPE_RGB;
  rgb.rows = {1, 2, 3, 4, 5, 6};
  rgb.transKey = true;
  rgb.keyR = 4;
  rgb.keyG = 5;
  rgb.keyB = 6;
  files_.files["rgb.png"] = MakePng(rgb);

  TPage* m = LoadPng("pal_.png");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Row(0)[5], 255);
  // 255 - 128. Pixel x of the first row uses entry x, so the column is the palette index here.
  EXPECT_EQ(m->Row(0)[6], 127);
  EXPECT_EQ(m->Row(0)[7], 0);  // beyond the alpha count
  EXPECT_EQ(m->Row(0)[0], 0);
  TPage* c = LoadPng("pal.png");
  // Row 1 starts again at entry 0, so its pixel 2 uses entry 2.
  EXPECT_EQ(c->Row(1)[3 * 2], 8 * 9);  // blue of entry 2 is its third byte
  // Grey and palette files answer their size like any other, and a file without a mask part
  // does not make its mask name exist.
  EXPECT_EQ(PngWidth("nomask.png"), 8);
  EXPECT_EQ(PngExists("nomask_.png"), 0);
  EXPECT_EQ(LoadPng("nomask_.png"), nullptr);
  TPage* g = LoadPng("grey_.png");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Row(0)[0], 255);
  EXPECT_EQ(g->Row(0)[1], 0);
  // Byte 4 is the green of pixel 1; a grey level is copied to all three colours.
  EXPECT_EQ(LoadPng("grey.png")->Row(0)[4], 50);
  TPage* r = LoadPng("rgb_.png");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Row(0)[0], 0);
  // The key matches the whole colour (4, 5, 6), so only the second pixel is masked out.
  EXPECT_EQ(r->Row(0)[1], 255);
  EXPECT_EQ(files_.pngBoxes, 0);
}

TEST_F(ReaderTest, InterlacedFilesDecodeLikeTheirTwins) {
  // Adam7 leaves passes empty in small images: its second pass starts at column 4, so a width of 4
  // or less has no pixels in it, and 1 x 1 has the first pass alone. 17 x 13 fills all seven.
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {5, 1}, {1, 9}, {4, 4}, {17, 13}}) {
    PngDesc s = Rgba(w, h);
    std::vector<u8> plain = MakePng(s);
    s.interlace = true;
    std::vector<u8> laced = MakePng(s);
    TPage *c1, *m1, *c2, *m2;
    ASSERT_EQ(DecodePngBuffer(plain.data(), plain.size(), nullptr, &c1, &m1, false, false), TPngResult::kOk);
    ASSERT_EQ(DecodePngBuffer(laced.data(), laced.size(), nullptr, &c2, &m2, false, false), TPngResult::kOk);
    // The plain twin is the reference, so the whole buffers are compared without working out any
    // pixel.
    EXPECT_EQ(std::memcmp(c1->bits, c2->bits, c1->ByteCount()), 0) << w << "x" << h;
    EXPECT_EQ(std::memcmp(m1->bits, m2->bits, m1->ByteCount()), 0) << w << "x" << h;
  }
}

TEST_F(ReaderTest, UnsupportedAndDamagedPngsShowTheBoxAndGiveNoPage) {
  PngDesc deep = Rgba(2, 2);
  deep.depth = 16;
  // A 16-bit sample takes two bytes. The 16 bytes of the 2 x 2 image become 32, from which MakePng
  // derives rows of 16.
  deep.rows.resize(deep.rows.size() * 2, 0);
  files_.files["deep.png"] = MakePng(deep);
  std::vector<u8> good = MakePng(Rgba(20, 20));
  files_.files["cut.png"] = std::vector<u8>(good.begin(), good.begin() + good.size() / 2);
  files_.files["junk.png"] = {1, 2, 3};
  std::vector<u8> deepBytes = files_.files["deep.png"];
  // No place for the info or the pages is given, and the answer must still be the bit depth.
  EXPECT_EQ(DecodePngBuffer(deepBytes.data(), deepBytes.size(), nullptr, nullptr, nullptr, true, false),
            TPngResult::kBadBitDepth);
  for (const char* name : {"deep.png", "cut.png", "junk.png"}) {
    // The count is taken anew for each name, so every one of the three files must show a box of
    // its own.
    const int before = files_.pngBoxes;
    EXPECT_EQ(LoadPng(name), nullptr) << name;
    EXPECT_GT(files_.pngBoxes, before) << name;
  }
  EXPECT_EQ(PngWidth("deep.png"), 0);
  // A file recorded as larger than any image is not read at all.
  files_.files["huge.png"] = good;
  files_.sizes["huge.png"] = 3ul << 30;
  const int opens = files_.opens;
  files_.logs.clear();
  EXPECT_EQ(LoadPng("huge.png"), nullptr);
  // Nothing was opened, so the refusal rests on the recorded size; the bytes stored under that
  // name are a good file.
  EXPECT_EQ(files_.opens, opens);
  EXPECT_FALSE(files_.logs.empty());
  // A name read last time is not read again, also after a failure.
  const int boxes = files_.pngBoxes;
  // The name differs from the last query only in case and must still count as the same file. A
  // second read would show another box.
  EXPECT_EQ(PngWidth("DEEP.PNG"), 0);
  EXPECT_EQ(files_.pngBoxes, boxes);
  // Every prefix of a good file, plain or interlaced, is refused or decoded, never more, and a
  // refusal leaves no page behind.
  PngDesc laced = Rgba(20, 20);
  laced.interlace = true;
  const i32 pages = CountPages();
  for (const std::vector<u8>& file : {good, MakePng(laced)}) {
    // Every seventh length is tried, from 0 on. The whole file is never among them, but a prefix
    // that lacks only its last bytes may still decode, so both outcomes are accepted.
    for (size_t n = 0; n < file.size(); n += 7) {
      TPage *c, *m;
      if (DecodePngBuffer(file.data(), n, nullptr, &c, &m, false, false) == TPngResult::kOk) {
        ReleasePage(c, true);
        ReleasePage(m, true);
      } else {
        EXPECT_EQ(c, nullptr);
      }
      // Checked after each prefix, so a page left behind is reported with the length that caused
      // it.
      ASSERT_EQ(CountPages(), pages) << n;
    }
  }
}

TEST_F(ReaderTest, ChunkLengthsThatTheFileCannotHoldAllocateNothingLarge) {
  // Signature, a 4x4 RGBA header, then the start of ancillary chunks that claim up to 2 GiB.
  const u8 head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                     0, 0, 0, 4, 0, 0, 0, 4, 8, 6, 0, 0, 0, 0xA9, 0xF1, 0x9E, 0x7E};
  for (const char* type : {"pCAL", "sCAL", "tEXt", "iTXt", "zTXt"}) {
    // The smallest claim, 0x01000001, is one byte above the 16 MiB bound checked below, so
    // reserving room for any of these lengths would fail the test.
    for (u32 length : {0x70000000u, 0x7CC38C12u, 0x01000001u}) {
      std::vector<u8> file(head, head + sizeof head);
      // PNG lengths are big-endian: 0x01000001 goes out as 1, 0, 0, 1.
      for (int i = 3; i >= 0; --i) file.push_back(static_cast<u8>(length >> (8 * i)));
      file.insert(file.end(), type, type + 4);
      // Three bytes are all that follows, whatever the length says.
      file.insert(file.end(), {'a', 'b', 'c'});
      PngLargestAllocationForTests();
      TPngInfo info;
      TPage *c = nullptr, *m = nullptr;
      EXPECT_NE(DecodePngBuffer(file.data(), file.size(), &info, &c, &m, false, false), TPngResult::kOk)
          << type << " " << length;
      EXPECT_EQ(c, nullptr);
      EXPECT_LT(PngLargestAllocationForTests(), 16u << 20) << type << " " << length;
    }
  }
  // An ordinary file still decodes through the same allocator.
  std::vector<u8> good = MakePng(Rgba(20, 20));
  TPage *c = nullptr, *m = nullptr;
  ASSERT_EQ(DecodePngBuffer(good.data(), good.size(), nullptr, &c, &m, false, false), TPngResult::kOk);
  ReleasePage(c, true);
  ReleasePage(m, true);
}

// Packed rows, top first and without padding. Neighbouring bytes differ by 7 and the pattern
// repeats only after 256, so shifted or swapped data shows up: seed 1 gives 1, 8, 15.
std::vector<u8> Pixels(int w, int h, int bpp, int seed) {
  std::vector<u8> v(static_cast<size_t>(w) * h * bpp);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(i * 7 + seed);
  return v;
}

TEST_F(ReaderTest, BmpDepthsOrientationAndTables) {
  std::vector<u8> px24 = Pixels(5, 3, 3, 1);
  files_.files["up.bmp"] = MakeBmp(5, 3, 24, px24);
  files_.files["down.bmp"] = MakeBmp(5, 3, 24, px24, true);
  files_.files["core.bmp"] = MakeBmp(5, 3, 24, px24, false, 0, true);
  // The three files hold the same picture stored in different ways, so all must give the same
  // rows, top first.
  for (const char* name : {"up.bmp", "down.bmp", "core.bmp"}) {
    TPage* p = LoadBmp(name);
    ASSERT_NE(p, nullptr) << name;
    // A row is 5 * 3 = 15 bytes. BMP pads it to 16 in the file, and only the pixels are compared.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(p->Row(y), &px24[y * 15], 15), 0) << name << y;
  }
  std::vector<u8> px8 = Pixels(3, 2, 1, 0);
  // Keeps every index inside the table of 16 entries used next.
  for (auto& b : px8) b %= 16;
  files_.files["pal16.bmp"] = MakeBmp(3, 2, 8, px8, false, 16);
  files_.files["palcore.bmp"] = MakeBmp(3, 2, 8, px8, false, 256, true);
  for (const char* name : {"pal16.bmp", "palcore.bmp"}) {
    TPage* p = LoadBmp(name);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->is8Bit);
    // Pixel (2, 1) is byte 1 * 3 + 2 = 5, which is 35 % 16 = 3.
    EXPECT_EQ(p->Row(1)[2], px8[5]);
    EXPECT_EQ(p->palette[9].green, 255 - 9);
    EXPECT_EQ(p->palette[9].red, 4);
  }
  EXPECT_EQ(LoadBmp("pal16.bmp")->palette[20].green, 0);  // past the 16 entries: black
}

TEST_F(ReaderTest, Bmp32AlphaBecomesAMaskUnlessAllZero) {
  std::vector<u8> px(4 * 4 * 2, 9);
  // Byte 3 of each 4-byte pixel is its alpha. With all of them zero the file counts as having no
  // alpha; otherwise the whole picture would be masked out.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
  files_.files["clear.bmp"] = MakeBmp(4, 2, 32, px);
  // Pixel 1 * 4 + 1 = 5, so its alpha is byte 23. One value other than zero is enough to make the
  // mask exist.
  px[4 * 5 + 3] = 255;  // pixel (1, 1)
  files_.files["one.bmp"] = MakeBmp(4, 2, 32, px);
  EXPECT_EQ(BmpExists("clear_.bmp"), 0);
  EXPECT_EQ(LoadBmp("clear_.bmp"), nullptr);
  ASSERT_NE(LoadBmp("clear.bmp"), nullptr);
  EXPECT_EQ(BmpExists("one_.bmp"), 1);
  EXPECT_EQ(BmpWidth("one_.bmp"), 4);
  TPage* m = LoadBmp("one_.bmp");
  ASSERT_NE(m, nullptr);
  // The opaque pixel gets 0, and the seven with alpha 0 get 255.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(m->Row(y)[x], x == 1 && y == 1 ? 0 : 255);
  TPage* c = LoadBmp("one.bmp");
  EXPECT_EQ(c->Row(0)[0], 9);
}

TEST_F(ReaderTest, BmpHeadersAreCheckedAgainstTheData) {
  std::vector<u8> good = MakeBmp(6, 4, 24, Pixels(6, 4, 3, 2));
  // Works on a copy, so each case spoils just one place of the good file. BMP fields are
  // little-endian, hence the low byte first.
  auto put32 = [](std::vector<u8> v, size_t at, u32 x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
    return v;
  };
  // The offsets are those of the BMP headers: 14 header size, 18 width, 22 height, 28 bits per
  // pixel, 30 compression. A width of 0x40000001 times 24 bits wraps to 24 in 32 bits and would
  // pass for one pixel. Rows of 18 bytes are padded to 20, so cutting 3 bytes loses a real one.
  struct Case {
    const char* what;
    std::vector<u8> file;
  } cases[] = {
      {"width beyond the data", put32(good, 18, 1000)},
      {"huge width wraps", put32(good, 18, 0x40000001)},
      {"INT_MIN height", put32(good, 22, 0x80000000u)},
      {"RLE", put32(good, 30, 1)},
      {"4 bits", put32(good, 28, 4 | 1 << 16)},
      {"header past the file", put32(good, 14, 5000)},
      {"truncated", std::vector<u8>(good.begin(), good.end() - 3)},
      {"no signature", put32(good, 0, 0)},
  };
  for (const Case& c : cases) {
    TPage *col, *eight;
    EXPECT_FALSE(DecodeBmpBuffer(c.file.data(), c.file.size(), &col, &eight, false)) << c.what;
    EXPECT_EQ(col, nullptr);
  }
  // Here every length is tried, one byte at a time. A prefix may be accepted, in which case its
  // page is released.
  for (size_t n = 0; n < good.size(); ++n) {
    TPage *col, *eight;
    if (DecodeBmpBuffer(good.data(), n, &col, &eight, false)) ReleasePage(col, true);
  }
  EXPECT_EQ(CountPages(), 0);
}

// The size queries answer the size of the page the loader gives for the same name: an 8-bit
// BMP loads as its 8-bit page, so its plain name answers that page's size rather than 0.
TEST_F(ReaderTest, BmpSizesAreThoseOfThePageTheLoaderGives) {
  files_.files["pal.bmp"] = MakeBmp(3, 2, 8, Pixels(3, 2, 1, 0));
  files_.files["rgb.bmp"] = MakeBmp(5, 4, 24, Pixels(5, 4, 3, 0));
  std::vector<u8> px(4 * 6 * 3, 9);
  // Gives the first pixel an alpha, without which rgba_.bmp would not exist.
  px[3] = 255;
  files_.files["rgba.bmp"] = MakeBmp(6, 3, 32, px);
  // The list includes pal_.bmp: the mask name of an 8-bit file must load as well and give a page
  // whose size the queries match.
  for (const char* name : {"pal.bmp", "rgb.bmp", "rgba.bmp", "rgba_.bmp", "pal_.bmp"}) {
    TPage* p = LoadBmp(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(BmpWidth(name), p->width) << name;
    EXPECT_EQ(BmpHeight(name), p->height) << name;
  }
  EXPECT_EQ(BmpWidth("pal.bmp"), 3);
  EXPECT_EQ(BmpHeight("pal.bmp"), 2);
  EXPECT_EQ(BmpWidth("missing.bmp"), 0);
}

}  // namespace
}  // namespace quenor
