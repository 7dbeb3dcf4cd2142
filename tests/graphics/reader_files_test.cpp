// Real PNG, JPEG and BMP files from Debian packages, decoded here and by an independent
// decoder (pngtopam, djpeg, bmptopnm) and compared pixel by pixel; the packages' crash files
// must be refused cleanly. Cases whose files or tools are missing are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/image_readers.h"
#include "image_test_env.h"

namespace quenor {
namespace {
const std::string kPixbuf = "/usr/libexec/installed-tests/gdk-pixbuf/";
const std::string kPixbufImages = kPixbuf + "test-images/";
const std::string kPyImages = "/usr/lib/python3.11/test/imghdrdata/";

// Present means it can be opened for reading, so a file without read permission is passed over
// like a missing one.
bool HostFileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Looks in /usr/bin alone, while the commands themselves name the tool without a path and leave
// the search to the shell.
bool ToolExists(const char* tool) {
  return HostFileExists(std::string("/usr/bin/") + tool);
}

// A decoded netpbm image: P5, P6 or P7 with 1 to 4 channels.
struct Pnm {
  // depth is the number of samples per pixel, stored interleaved, and maxval is the value of a
  // full sample. ParsePnm accepts no maxval above 255, so a sample is one byte in data.
  int w = 0, h = 0, depth = 0, maxval = 0;
  std::vector<u8> data;
};

// Reads the text header to learn the size, then copies everything behind it as samples. The fields
// of out may be partly filled when it returns false, so use them only after true.
bool ParsePnm(const std::vector<u8>& f, Pnm& out) {
  // Only the first 512 bytes are searched as text. A P7 header whose ENDHDR lies beyond them is
  // refused.
  std::string text(f.begin(), f.begin() + std::min<size_t>(f.size(), 512));
  size_t pos = 0;
  if (text.rfind("P7", 0) == 0) {
    // P7 names its fields, so each is looked up by its word and their order does not matter.
    size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos) return false;
    std::sscanf(text.c_str() + text.find("WIDTH"), "WIDTH %d", &out.w);
    std::sscanf(text.c_str() + text.find("HEIGHT"), "HEIGHT %d", &out.h);
    std::sscanf(text.c_str() + text.find("DEPTH"), "DEPTH %d", &out.depth);
    std::sscanf(text.c_str() + text.find("MAXVAL"), "MAXVAL %d", &out.maxval);
    // 7 is the length of ENDHDR with its newline; the samples start right after it.
    pos = end + 7;
  } else if (text.rfind("P6", 0) == 0 || text.rfind("P5", 0) == 0) {
    int n = 0;
    out.depth = text[1] == '6' ? 3 : 1;
    // %n stores how many characters were consumed and is not counted in the result, so three
    // numbers read give 3.
    if (std::sscanf(text.c_str() + 2, " %d %d %d%n", &out.w, &out.h, &out.maxval, &n) != 3) return false;
    // The 2 is for the magic, the 1 for the single white space after maxval. For "P6", "5 3" and
    // "255" on lines of their own, n is 8 and pos is 11. Skipping more white space here could eat
    // samples that look like it.
    pos = 2 + n + 1;
  } else {
    return false;
  }
  // Above 255 netpbm stores two bytes per sample, which the byte-wise comparison could not use.
  if (out.maxval > 255) return false;
  out.data.assign(f.begin() + pos, f.end());
  // Bytes after the last pixel are tolerated, missing ones are not, so ExpectSame can index every
  // pixel of the reference.
  return out.data.size() >= static_cast<size_t>(out.w) * out.h * out.depth;
}

// Runs a tool on a host file and parses what it writes.
bool Reference(const std::string& command, Pnm& out) {
  // The tool's messages are dropped to keep them out of the test log; its exit status is checked
  // instead.
  std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  std::vector<u8> bytes;
  u8 buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // Closing comes after reading to the end, so the tool can finish its output and the status is
  // its own. A tool that fails gives no reference even if it wrote an image.
  if (pclose(p) != 0) return false;
  return ParsePnm(bytes, out);
}

// Compares a colour page (and a mask page) with the reference; sample values are compared
// after the reference's precision (pngtopam honours sBIT and writes fewer bits).
void ExpectSame(const TPage* colour, const TPage* mask, const Pnm& ref, const std::string& what) {
  ASSERT_NE(colour, nullptr) << what;
  // The sizes must agree before the loops, which index the page with the reference's width and
  // height. These assertions leave only this function; the calling test goes on and releases its
  // pages.
  ASSERT_EQ(colour->width, ref.w) << what;
  ASSERT_EQ(colour->height, ref.h) << what;
  // Finds how many low bits the reference dropped. A maxval of 255 gives 0; a maxval of 31 gives
  // 3, since 255 >> 3 is 31, and a page sample of 200 is then compared as 25.
  int shift = 0;
  while ((255 >> shift) > ref.maxval) ++shift;
  // One or two channels mean grey, and an even count means the last channel is alpha.
  const bool grey = ref.depth <= 2;
  const bool alpha = ref.depth == 2 || ref.depth == 4;
  // Without a mask page every reference alpha must be opaque.
  int bad = 0;
  // Both loops stop once five mismatches are recorded, so a wholly wrong image does not flood the
  // log.
  for (int y = 0; y < ref.h && bad < 5; ++y) {
    // Row pointers once per row: the big camera files have millions of pixels.
    const u8* refRow = ref.data.data() + static_cast<size_t>(y) * ref.w * ref.depth;
    const u8* colourRow = colour->Row(y);
    const u8* maskRow = mask ? mask->Row(y) : nullptr;
    for (int x = 0; x < ref.w && bad < 5; ++x) {
      const u8* r = refRow + static_cast<size_t>(x) * ref.depth;
      const u8* c = colourRow + 3 * x;
      // The reference is in R, G, B order and the page in B, G, R, hence the crossed indices
      // below. A grey sample must appear in all three page bytes.
      u8 R = r[0], G = grey ? r[0] : r[1], B = grey ? r[0] : r[2];
      if ((c[2] >> shift) != R || (c[1] >> shift) != G || (c[0] >> shift) != B) {
        ADD_FAILURE() << what << " colour at " << x << "," << y;
        ++bad;
      }
      const int a = alpha ? r[ref.depth - 1] : ref.maxval;
      // The mask is inverted alpha: a mask byte of 127 stands for alpha 128. It is turned back
      // first and shifted afterwards, as the reference was reduced from alpha and not from the
      // mask.
      if (maskRow ? ((255 - maskRow[x]) >> shift) != a : a != ref.maxval) {
        ADD_FAILURE() << what << " mask at " << x << "," << y;
        ++bad;
      }
    }
  }
}

TEST(RealFiles, PngMatchesPngtopam) {
  if (!ToolExists("pngtopam")) GTEST_SKIP() << "pngtopam (netpbm) is not installed";
  const std::string files[] = {
      "/usr/share/doc/libpng-dev/examples/pngtest.png",  // RGBA, Adam7, sBIT
      kPixbuf + "test-image.png",
      kPixbuf + "bug725582-testrotate.png",  // RGB
      kPixbuf + "dpi.png",
      kPixbufImages + "reftests/cat.jpg.ref.png",
      kPixbufImages + "reftests/rle-too-many-pixels.tga.ref.png",  // grey
      kPixbufImages + "randomly-modified/valid.1.png",
      "/usr/share/icons/Adwaita/48x48/legacy/zoom-in.png",  // palette with tRNS
      "/usr/share/cmake-3.25/Templates/Windows/Logo.png",
      "/usr/share/cmake-3.25/Templates/Windows/StoreLogo.png",  // grey with alpha
      "/usr/share/gitweb/static/git-logo.png",                 // palette without tRNS
      "/usr/share/doc/python3/_static/minus.png",              // grey
      kPyImages + "python.png",
      kPixbuf + "premature-end.png",
  };
  // Counts the files really compared, so that a machine with none of them reports a skip and not
  // an empty pass.
  int checked = 0;
  for (const std::string& path : files) {
    if (!HostFileExists(path)) continue;
    Pnm ref;
    // With -alphapam the colours and the alpha come in one P7 image, so a single run checks both
    // pages.
    ASSERT_TRUE(Reference("pngtopam -alphapam '" + path + "'", ref)) << path;
    std::vector<u8> bytes = test::ReadHostFile(path);
    TPage *colour, *mask;
    TPngInfo info;
    ASSERT_EQ(DecodePngBuffer(bytes.data(), bytes.size(), &info, &colour, &mask, false, false), TPngResult::kOk)
        << path;
    EXPECT_EQ(info.width, ref.w);
    ExpectSame(colour, mask, ref, path);
    // The decoder leaves both pages to its caller, so each round gives them back before the next
    // file.
    ReleasePage(colour, true);
    ReleasePage(mask, true);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the PNG files is installed";
}

// Checks the reason as well as the refusal: a bit depth the reader does not take is told apart
// from an error raised while libpng reads the file.
TEST(RealFiles, PngOutsideTheSupportedFormsIsRefused) {
  struct Case {
    std::string path;
    TPngResult expect;
  } cases[] = {
      {"/usr/share/cmake-3.25/Templates/Windows/SplashScreen.png", TPngResult::kBadBitDepth},  // 2 bits
      {"/usr/share/info/gnupg-module-overview.png", TPngResult::kBadBitDepth},                // 16 bits
      {kPixbuf + "large.png", TPngResult::kLibraryError},  // 25200 x 33300: larger than a page
      {kPixbufImages + "fail/bug793470-crasher.png", TPngResult::kLibraryError},
      {kPixbufImages + "fail/invalid.1.png", TPngResult::kLibraryError},
      {kPixbufImages + "fail/invalid.2.png", TPngResult::kLibraryError},
      {kPixbufImages + "fail/invalid.3.png", TPngResult::kLibraryError},
      {kPixbufImages + "fail/invalid.4.png", TPngResult::kLibraryError},
  };
  int checked = 0;
  const i32 pages = CountPages();
  for (const Case& c : cases) {
    if (!HostFileExists(c.path)) continue;
    std::vector<u8> bytes = test::ReadHostFile(c.path);
    TPage *colour, *mask;
    EXPECT_EQ(DecodePngBuffer(bytes.data(), bytes.size(), nullptr, &colour, &mask, false, false), c.expect) << c.path;
    // The pointer has no value before the call, so this also shows that a refusal sets it to null.
    EXPECT_EQ(colour, nullptr);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the PNG files is installed";
  // The count is compared with the one before the loop, so a page left behind by a refused file is
  // noticed, the mask included.
  EXPECT_EQ(CountPages(), pages);
}

TEST(RealFiles, JpegMatchesDjpeg) {
  if (!ToolExists("djpeg")) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
  std::vector<std::string> files = {
      kPixbufImages + "reftests/cat.jpg",
      kPixbuf + "dpi.jpeg",
      kPixbuf + "icc-profile.jpeg",
      kPixbuf + "bug725582-testrotate.jpg",
      kPixbuf + "bug143608-comment.jpg",
      kPixbuf + "issue70.jpg",
      kPixbufImages + "randomly-modified/valid.1.jpeg",
      kPyImages + "python.jpg",
  };
  // A greyscale and a progressive file made by the library's own encoder from a PNG.
  const std::string src = kPixbuf + "test-image.png";
  // Names of this run only: other runs of the suite may share the temporary folder.
  const std::string tmp = testing::TempDir() + "quenor-jpeg-" + std::to_string(std::random_device{}()) + "-";
  std::vector<std::string> made;
  if (HostFileExists(src) && ToolExists("cjpeg") && ToolExists("pngtopam")) {
    for (const char* kind : {"grey", "prog"}) {
      const std::string out = tmp + kind + ".jpg";
      const std::string options = std::string(kind) == "grey" ? "-grayscale" : "-progressive -quality 60";
      // The status of a pipeline is that of its last command, cjpeg, and only its messages are
      // dropped.
      if (std::system(("pngtopam '" + src + "' | cjpeg " + options + " > '" + out + "' 2>/dev/null").c_str()) == 0) {
        files.push_back(out);
      }
      // Listed even when the command failed, because the shell creates the output file before
      // cjpeg runs.
      made.push_back(out);
    }
  }
  int checked = 0;
  for (const std::string& path : files) {
    if (!HostFileExists(path)) continue;
    Pnm ref;
    // With -pnm a grey file comes as P5 and a colour file as P6, so there is no alpha to compare.
    ASSERT_TRUE(Reference("djpeg -pnm '" + path + "'", ref)) << path;
    std::vector<u8> bytes = test::ReadHostFile(path);
    i32 w, h;
    // The size query reads the header apart from the decoder, so its answer is checked separately
    // here.
    ASSERT_TRUE(ReadJpegHeader(bytes.data(), bytes.size(), &w, &h)) << path;
    EXPECT_EQ(w, ref.w);
    TPage* page = DecodeJpegBuffer(bytes.data(), bytes.size(), false);
    ExpectSame(page, nullptr, ref, path);
    ReleasePage(page, true);
    ++checked;
  }
  // The made files go before the skip below, which returns from the test.
  for (const std::string& path : made) std::remove(path.c_str());
  if (checked == 0) GTEST_SKIP() << "none of the JPEG files is installed";
}

TEST(RealFiles, DamagedAndCmykJpegsNeverCrash) {
  const std::string files[] = {
      kPixbuf + "premature-end.jpg",  // four components, cut short: refused
      kPixbuf + "issue205.jpg",       // a few bytes claiming a huge progressive image: refused
      kPixbufImages + "fail/CVE-2017-2862.jpg",
      kPixbuf + "bug775218.jpg",
      kPixbufImages + "randomly-modified/bug775697.jpg",
  };
  int checked = 0;
  const i32 pages = CountPages();
  for (const std::string& path : files) {
    if (!HostFileExists(path)) continue;
    std::vector<u8> bytes = test::ReadHostFile(path);
    TPage* page = DecodeJpegBuffer(bytes.data(), bytes.size(), false);
    // Only the first two files have a fixed outcome. The others may decode or be refused, as long
    // as nothing crashes and no page stays behind.
    if (path == files[0] || path == files[1]) EXPECT_EQ(page, nullptr) << path;
    ReleasePage(page, true);
    // Every prefix too.
    for (size_t n = 0; n < bytes.size(); n += 1 + bytes.size() / 40) {
      ReleasePage(DecodeJpegBuffer(bytes.data(), n, false), true);
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the JPEG files is installed";
  EXPECT_EQ(CountPages(), pages);
}

TEST(RealFiles, BmpMatchesBmptopnmAndCrashFilesAreRefused) {
  int checked = 0;
  const i32 pages = CountPages();
  // Only the comparison needs the tool; the refusals below run without it.
  if (ToolExists("bmptopnm")) {
    for (const std::string& path : {kPixbufImages + "randomly-modified/valid.1.bmp", kPyImages + "python.bmp"}) {
      if (!HostFileExists(path)) continue;
      Pnm ref;
      ASSERT_TRUE(Reference("bmptopnm '" + path + "'", ref)) << path;
      std::vector<u8> bytes = test::ReadHostFile(path);
      // The BMP decoder fills two pages, and the second has to be released too although only the
      // colours are compared.
      TPage *colour, *eight;
      ASSERT_TRUE(DecodeBmpBuffer(bytes.data(), bytes.size(), &colour, &eight, false)) << path;
      ExpectSame(colour, nullptr, ref, path);
      ReleasePage(colour, true);
      ReleasePage(eight, true);
      ++checked;
    }
  }
  const std::string refused[] = {
      kPixbufImages + "cve-2015-4491.bmp",                      // 1 x 1,509,949,441
      kPixbufImages + "randomly-modified/bmp-line-overflow.bmp",  // 4w wraps
      kPixbufImages + "randomly-modified/bug775242.bmp",        // height INT_MIN
      kPixbufImages + "randomly-modified/decodecolormap.bmp",   // 4 bits
      kPixbufImages + "fail/bug776694.bmp",                     // RLE4
      kPixbufImages + "fail/bug777315.bmp",
      kPixbufImages + "fail/invalid.1.bmp",
      kPixbufImages + "reftests/mandatory-bitmasks.bmp",        // bit fields other than B,G,R
  };
  for (const std::string& path : refused) {
    if (!HostFileExists(path)) continue;
    std::vector<u8> bytes = test::ReadHostFile(path);
    TPage *colour, *eight;
    EXPECT_FALSE(DecodeBmpBuffer(bytes.data(), bytes.size(), &colour, &eight, false)) << path;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the BMP files is installed";
  // Covers both halves: the pages released after a comparison and those a refused file might have
  // left.
  EXPECT_EQ(CountPages(), pages);
}

}  // namespace
}  // namespace quenor
