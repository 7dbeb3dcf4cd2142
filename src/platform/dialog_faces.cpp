// The font families the font dialogs offer: fontconfig's scalable faces that cover Japanese.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/font_match.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

constexpr size_t kFaceNameLimit = 31;  // the face fields hold 31 bytes and the NUL

// The family name as the dialogs show it: the Japanese one when the face has one (as a
// Japanese desktop names its faces), else the first.
std::string ShownFamily(FcPattern* p) {
  FcChar8* value = nullptr;
  std::string first;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    FcChar8* lang = nullptr;
    const std::string name = reinterpret_cast<const char*>(value);
    if (i == 0) first = name;
    if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(lang)) == "ja")
      return name;
  }
  return first;
}

// Every family name of the face that CP932 can spell, but the shown one.
std::vector<std::string> OtherFamilies(FcPattern* p, const std::string& shown) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    const std::string name = reinterpret_cast<const char*>(value);
    if (name == shown) continue;
    if (auto cp932 = Utf8ToCp932Exact(name)) out.push_back(std::move(*cp932));
  }
  return out;
}

}  // namespace

std::vector<TFontFamily> ListJapaneseFontFamilies() {
  std::vector<TFontFamily> out;
  if (!font_match::EnsureFontconfig()) return out;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, nullptr);
  FcFontSet* set = os ? FcFontList(nullptr, pat, os) : nullptr;
  FcPatternDestroy(pat);
  if (os) FcObjectSetDestroy(os);
  if (!set) return out;
  std::set<std::string> seen;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    const std::string utf8 = ShownFamily(p);
    const auto cp932 = Utf8ToCp932Exact(utf8);
    if (!cp932 || cp932->empty() || cp932->size() > kFaceNameLimit) continue;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    if (!seen.insert(SjisToLower(*cp932)).second) {
      // One family in several files: fixed pitch when any of them is.
      for (TFontFamily& f : out)
        if (SjisCompareNoCase(f.name, *cp932) == 0 && spacing >= FC_DUAL) f.fixed = true;
      continue;
    }
    TFontFamily f;
    f.name = *cp932;
    f.aliases = OtherFamilies(p, utf8);
    f.fixed = spacing >= FC_DUAL;
    f.vertical = (*cp932)[0] == '@';
    out.push_back(std::move(f));
  }
  FcFontSetDestroy(set);
  // fontconfig lists in no stable order: by name, so the list reads the same on every run.
  std::sort(out.begin(), out.end(), [](const TFontFamily& a, const TFontFamily& b) { return a.name < b.name; });
  return out;
}

}  // namespace quenor
