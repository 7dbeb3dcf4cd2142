// Face names to font files: the substitution table for the Windows Japanese faces, fontconfig
// matching for every other name, and the font files added for this process.
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUENOR_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENOR_LSAN 1
#endif
#endif
#if QUENOR_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <map>
#include <utility>

#include "platform/font.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Windows face names (as UTF-8) and the IPA family that stands in for each.
struct TSubstitution {
  const char* windows_face;
  const char* family;
};
constexpr TSubstitution kSubstitutions[] = {
    {"ＭＳ ゴシック", "IPAGothic"},     {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},  {"MS PGothic", "IPAPGothic"},
    {"ＭＳ ＵＩ Gothic", "IPAPGothic"}, {"MS UI Gothic", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},         {"Meiryo", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},         {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},      {"MS PMincho", "IPAPMincho"},
};
constexpr const char* kDefaultFamily = "IPAGothic";

}  // namespace

// fontconfig keeps what it reads from its configuration for the whole process, and loses a
// few of those blocks on some configurations: they are not reported as leaks of ours.
bool font_match::EnsureFontconfig() {
  static const bool ok = [] {
#if QUENOR_LSAN
    __lsan_disable();
#endif
    const bool r = FcInit() == FcTrue;
#if QUENOR_LSAN
    __lsan_enable();
#endif
    return r;
  }();
  return ok;
}

namespace {

using font_match::EnsureFontconfig;

// True when one of the pattern's family names (in any language) equals `family`, ignoring case.
bool HasFamily(FcPattern* p, const std::string& family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  }
  return false;
}

// fontconfig's best file for a family; `exact` tells whether the match carries that family.
bool MatchFamily(const std::string& family, i32 pitch, font_match::TFaceFile* out, bool* exact) {
  if (!EnsureFontconfig()) return false;
  FcPattern* p = FcPatternCreate();
  if (!p) return false;
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  if (pitch == 1) FcPatternAddInteger(p, FC_SPACING, FC_MONO);
  if (pitch == 2) FcPatternAddInteger(p, FC_SPACING, FC_PROPORTIONAL);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, p, &result);
  FcPatternDestroy(p);
  if (!m) return false;
  FcChar8* file = nullptr;
  int index = 0;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file && file[0];
  if (ok) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    out->path = reinterpret_cast<const char*>(file);
    out->index = index;
    *exact = HasFamily(m, family);
  }
  FcPatternDestroy(m);
  return ok;
}

std::map<std::pair<std::string, i32>, font_match::TFaceFile>& Remembered() {
  static auto* m = new std::map<std::pair<std::string, i32>, font_match::TFaceFile>();
  return *m;
}

}  // namespace

std::string SubstitutedFamily(std::string_view cp932_face) {
  const std::string utf8 = Cp932ToUtf8(cp932_face);
  for (const TSubstitution& s : kSubstitutions) {
    if (utf8 == s.windows_face) return s.family;
  }
  return std::string();
}

const char* DefaultFontFamily() { return kDefaultFamily; }

namespace font_match {

TFaceFile LocateDefaultFace() {
  TFaceFile f;
  bool exact = false;
  if (!MatchFamily(kDefaultFamily, 0, &f, &exact)) return TFaceFile{};
  return f;
}

TFaceFile LocateFace(std::string_view cp932_face, i32 pitch) {
  const auto key = std::make_pair(std::string(cp932_face), pitch);
  auto it = Remembered().find(key);
  if (it != Remembered().end()) return it->second;
  std::string family = SubstitutedFamily(cp932_face);
  if (family.empty()) family = Cp932ToUtf8(cp932_face);
  TFaceFile f;
  bool exact = false;
  if (family.empty() || !MatchFamily(family, pitch, &f, &exact) || !exact) {
    f = LocateDefaultFace();
    f.fell_back = true;
  }
  Remembered()[key] = f;
  return f;
}

bool AddAppFontFile(const std::string& host_path) {
  if (!EnsureFontconfig()) return false;
  const bool ok = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(host_path.c_str())) == FcTrue;
  Remembered().clear();
  return ok;
}

void ClearAppFontFiles() {
  if (EnsureFontconfig()) FcConfigAppFontClear(nullptr);
  Remembered().clear();
}

}  // namespace font_match
}  // namespace quenor
