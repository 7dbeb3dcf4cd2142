// rctpack: writes the engine's own image files from PNG pictures.
//   rctpack rct in.png out.rct [--key TEXT [--salt TEXT]] [--base NAME [--against base.png]]
//   rctpack rc8 in.png out.rc8 [--mask]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/sjis.h"
#include "rctpack.h"

namespace {
using quenor::u8;
namespace rp = quenor::rctpack;

int Usage() {
  std::fprintf(stderr,
               "usage: rctpack rct in.png out.rct [--key TEXT [--salt TEXT]] [--base NAME [--against base.png]]\n"
               "       rctpack rc8 in.png out.rc8 [--mask]\n"
               "  --key      scramble with the key text the game's script passes to set_image_key\n"
               "  --salt     the game's IMAGEKEYSALT env value (default: the engine's own salt)\n"
               "  --base     write a difference image whose pure-red pixels show the base image NAME\n"
               "  --against  turn every pixel equal to this picture's into pure red first\n"
               "  --mask     write the picture's transparency (255 - alpha) instead of its colours\n");
  return 2;
}

bool ReadFile(const char* path, std::vector<u8>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Prints the reason for a failure itself, so callers only have to return their exit status.
bool ReadPicture(const char* path, rp::Picture* pic) {
  std::vector<u8> bytes;
  std::string error;
  if (!ReadFile(path, &bytes)) {
    std::fprintf(stderr, "rctpack: cannot read %s\n", path);
    return false;
  }
  if (!rp::ReadPngPicture(bytes, pic, &error)) {
    std::fprintf(stderr, "rctpack: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

// Texts the engine compares as CP932 bytes (key, salt, base name) arrive here in UTF-8.
std::optional<std::string> EngineText(const char* what, const char* utf8) {
  // Text with no exact CP932 form is refused, since a substituted character would give a different
  // key or base name.
  std::optional<std::string> cp = quenor::Utf8ToCp932Exact(utf8);
  if (!cp) std::fprintf(stderr, "rctpack: the %s \"%s\" cannot be written in CP932\n", what, utf8);
  return cp;
}
}  // namespace

// Exit status 2 means wrong arguments, 1 a text, picture or output that cannot be used, and 0 that
// the file was written.
int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string kind = argv[1];
  if (kind != "rct" && kind != "rc8") return Usage();
  const char* in = argv[2];
  const char* out = argv[3];
  rp::Options opt;
  const char* against = nullptr;
  bool mask = false;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (kind == "rct" && (a == "--key" || a == "--salt" || a == "--base") && hasValue) {
      // Skipping the two dashes turns "--key" into "key" for the error message.
      std::optional<std::string> text = EngineText(a.c_str() + 2, argv[++i]);
      if (!text) return 1;
      if (a == "--key") opt.key = *text;
      else if (a == "--salt") opt.salt = *text;
      else opt.baseName = *text;
    } else if (kind == "rct" && a == "--against" && hasValue) {
      against = argv[++i];
    } else if (kind == "rc8" && a == "--mask") {
      mask = true;
    } else {
      return Usage();
    }
  }
  if (kind == "rct") {
    // A salt matters only together with a key, and red pixels show another picture only when a
    // base is named, so either option alone is refused.
    if ((!opt.salt.empty() && opt.key.empty()) || (against && opt.baseName.empty())) return Usage();
    // Counted in CP932 bytes after conversion, so a two-byte character counts twice.
    if (opt.baseName.size() >= 260) {
      std::fprintf(stderr, "rctpack: the base name is longer than 259 bytes\n");
      return 1;
    }
    // The key alone decides this; an empty --key text leaves the image unscrambled.
    opt.scrambled = !opt.key.empty();
  }

  rp::Picture pic;
  if (!ReadPicture(in, &pic)) return 1;
  std::vector<u8> file, pixels;
  std::string error;
  if (kind == "rct") {
    if (against) {
      rp::Picture base;
      if (!ReadPicture(against, &base)) return 1;
      // MarkUnchangedPixels walks both pictures with one index and does not compare sizes itself.
      // With different widths, equal indices would mean different places.
      if (base.width != pic.width || base.height != pic.height) {
        std::fprintf(stderr, "rctpack: %s is %ux%u, %s is %ux%u: a difference needs the same size\n", against,
                     base.width, base.height, in, pic.width, pic.height);
        return 1;
      }
      // A pixel that was pure red already and differs from the base cannot be told from a marked
      // one, so the count is reported but does not stop the run.
      if (size_t lost = rp::MarkUnchangedPixels(&pic, base)) {
        std::fprintf(stderr, "rctpack: warning: %zu pure-red pixels of %s will show the base image\n", lost, in);
      }
    }
    // Taken after the marking, so the round-trip check compares with what was really encoded.
    pixels = pic.bgr;
    file = rp::MakeRct(pixels, pic.width, pic.height, opt);
  } else {
    std::vector<u8> palette;
    if (mask) {
      // An empty mask means that reading the PNG gave no transparency page.
      if (pic.mask.empty()) {
        std::fprintf(stderr, "rctpack: %s has no transparency to write as a mask\n", in);
        return 1;
      }
      // The mask bytes serve directly as palette indices, and with the grey ramp index 200 shows
      // as grey level 200.
      pixels = pic.mask;
      palette = rp::GreyRamp();
    } else if (!rp::IndexPicture(pic, &pixels, &palette, &error)) {
      std::fprintf(stderr, "rctpack: %s: %s\n", in, error.c_str());
      return 1;
    }
    file = rp::MakeRc8(pixels, palette, pic.width, pic.height, opt);
  }
  // The file is decoded again in memory before anything is written, so a failed check leaves an
  // existing output file untouched.
  if (!rp::CheckRoundTrip(file, pixels, opt, &error)) {
    std::fprintf(stderr, "rctpack: %s: %s\n", out, error.c_str());
    return 1;
  }
  if (!quenor::WriteFileAtomic(out, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
    std::fprintf(stderr, "rctpack: cannot write %s\n", out);
    return 1;
  }
  std::printf("rctpack: %s %ux%u%s%s%s, %zu bytes -> %s\n", kind.c_str(), pic.width, pic.height,
              opt.scrambled ? ", scrambled" : "", opt.baseName.empty() ? "" : ", difference", mask ? ", mask" : "",
              file.size(), out);
  return 0;
}
