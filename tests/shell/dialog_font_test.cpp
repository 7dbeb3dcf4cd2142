// The font dialogs: the face list and its filter, the entry selected for the message font, the
// preview font's sizes, the sample painted by the engine's text renderer, and font_select_dialog.
#include <algorithm>

#include "dialog_test_util.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "graphics/text/glyph_render.h"
#include "platform/font.h"
#include "platform/sjis.h"
#include "shell/dialog_pages.h"
#include "shell/syscall_modules.h"

namespace quenor::shelltest {
namespace {

using dialogs::BuildFontList;
using dialogs::FontListSelection;

// Checks the font list, the entry chosen for a face and the preview font as plain functions on
// made-up families, then the dialogs themselves with a stub in place of the font backend. The stub
// records each font request, so the tests can tell which face and size the sample was painted
// with, and the ink on the preview canvas shows how far the text reaches. Names are written in
// UTF-8 here and converted to code page 932, the encoding the engine compares them in. One test
// reads the fonts really installed and needs the IPA faces.
TFontFamily Family(const char* utf8, bool fixed, std::vector<std::string> aliases_utf8 = {}) {
  TFontFamily f;
  f.name = Utf8ToCp932(utf8);
  f.fixed = fixed;
  // A leading '@' marks the vertical form of a face, as in Windows font names.
  f.vertical = f.name[0] == '@';
  for (const std::string& a : aliases_utf8) f.aliases.push_back(Utf8ToCp932(a));
  return f;
}

std::vector<std::string> Cp(std::vector<std::string> utf8) {
  for (std::string& s : utf8) s = Utf8ToCp932(s);
  return utf8;
}

TEST(FontList, GameFacesFirstThenTheFilteredSystemFaces) {
  // "ipa pゴシック" repeats a family in other letter case and is dropped in favour of the first
  // spelling. "メイリオ" differs from "ゲーム文字" in its name alone, yet appears in no expected list, so
  // the filter also goes by name.
  const std::vector<TFontFamily> families = {
      Family("IPAゴシック", true, {"IPAGothic"}), Family("IPA Pゴシック", false, {"IPAPGothic"}),
      Family("@IPAゴシック", true),               Family("メイリオ", false),
      Family("ゲーム文字", false),                Family("ipa pゴシック", false),
  };
  // The game's faces lead in their own order and need not be installed: "独自体" is in no family and
  // is listed all the same. An exempt face passes the fixed-width filter but is listed under the
  // family's spelling, not the one given.
  const struct {
    const char* what;
    std::vector<std::string> script;
    const char* exempt;
    bool proportional;
    std::vector<std::string> expected;
  } cases[] = {
      {"proportional: every horizontal face", {}, "", true, {"IPAゴシック", "IPA Pゴシック", "ゲーム文字"}},
      {"fixed: fixed faces only", {}, "", false, {"IPAゴシック"}},
      {"fixed with an exempt face", {}, "ゲーム文字", false, {"IPAゴシック", "ゲーム文字"}},
      {"the exempt face is compared without case", {}, "ipa Pゴシック", false, {"IPAゴシック", "IPA Pゴシック"}},
      {"game faces first, never twice", {"ゲーム文字", "独自体"}, "", true, {"ゲーム文字", "独自体", "IPAゴシック", "IPA Pゴシック"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BuildFontList(Cp(c.script), Utf8ToCp932(c.exempt), c.proportional, families), Cp(c.expected));
  }
}

TEST(FontList, TheMessageFontSelectsItsEntry) {
  const std::vector<TFontFamily> families = {Family("IPAゴシック", true, {"IPAGothic"}),
                                             Family("IPA Pゴシック", false, {"IPAPGothic"})};
  const std::vector<std::string> list = Cp({"独自体", "IPAゴシック", "IPA Pゴシック"});
  // An alias leads to the entry of its family: "IPAGothic" is not in the list, but belongs to
  // "IPAゴシック" at index 1. An empty or unknown face falls back to entry 0.
  const struct {
    const char* face;
    int selected;
  } cases[] = {
      {"IPA Pゴシック", 2}, {"ipa pゴシック", 2}, {"独自体", 0},
      {"IPAGothic", 1},    // another name of a listed family
      {"ＭＳ Ｐゴシック", 2},  // a face the engine draws with a family of its own
      {"ＭＳ ゴシック", 1},   {"どこにもない", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FontListSelection(list, Utf8ToCp932(c.face), families), c.selected) << c.face;
}

TEST(FontList, PreviewFontSizes) {
  // Any value but 0 counts as proportional and gives width 10; 0 gives 12, half the height.
  const struct {
    i32 proportional;
    i32 height, width;
  } cases[] = {{1, 24, 10}, {0, 24, 12}, {5, 24, 10}};
  for (const auto& c : cases) {
    const dialogs::TPreviewFont f = dialogs::PreviewFontFor(SJ("IPAゴシック"), c.proportional);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.face, SJ("IPAゴシック"));
  }
  // Face fields hold 31 bytes, cut on a character boundary.
  std::string long_face;
  // Each of these characters takes two bytes, 40 in all. Byte 31 would be the first half of the
  // sixteenth, so the cut falls after fifteen characters, at 30 bytes.
  for (int i = 0; i < 20; ++i) long_face += SJ("字");
  EXPECT_EQ(dialogs::PreviewFontFor(long_face, 1).face, long_face.substr(0, 30));
}

// The installed IPA faces (a build dependency): their Japanese names, fixed and proportional.
TEST(FontList, FontconfigOffersTheInstalledJapaneseFaces) {
  const std::vector<TFontFamily> families = ListJapaneseFontFamilies();
  auto find = [&](const char* utf8) -> const TFontFamily* {
    for (const TFontFamily& f : families)
      if (f.name == Utf8ToCp932(utf8)) return &f;
    return nullptr;
  };
  const TFontFamily* gothic = find("IPAゴシック");
  const TFontFamily* pgothic = find("IPA Pゴシック");
  // The pointers are used below, so a missing face has to end the test here.
  ASSERT_NE(gothic, nullptr);
  ASSERT_NE(pgothic, nullptr);
  EXPECT_TRUE(gothic->fixed);
  EXPECT_FALSE(pgothic->fixed);
  EXPECT_NE(std::find(gothic->aliases.begin(), gothic->aliases.end(), "IPAGothic"), gothic->aliases.end());
  // Each family once, none that only covers other scripts.
  for (size_t i = 0; i < families.size(); ++i) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the name begins with "DejaVu".
    EXPECT_NE(Cp932ToUtf8(families[i].name).rfind("DejaVu", 0), 0u) << Cp932ToUtf8(families[i].name);
    for (size_t j = i + 1; j < families.size(); ++j) EXPECT_NE(families[i].name, families[j].name);
  }
}

class FontDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetFontBackend(&stub_);
    ResetFontStateForTests();
    CloseFontCache(OpenFontCache());
    RegisterAllSyscalls();
    StartThread();
  }
  // The font state is reset while the stub is still the backend. The backend is a pointer to a
  // member of this fixture, so it has to be cleared before the fixture is destroyed.
  void TearDown() override {
    ReleaseHeld();
    ReleaseTextLinePage();
    ResetFontStateForTests();
    SetFontBackend(nullptr);
    DialogTest::TearDown();
  }
  // Columns [first, last] holding dark pixels in rows [y0, y1) of a canvas; {-1, -1} for none.
  static std::pair<int, int> InkColumns(const TDialogCanvas& c, int y0, int y1) {
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < c.width; ++x)
        if (c.bgr[(static_cast<size_t>(y) * c.width + x) * 3] < 100) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return {first, last};
  }
  StubFontBackend stub_;
};

TEST_F(FontDialogTest, TheSampleIsDrawnWithThePreviewFontAndFollowsTheList) {
  Start();
  SetMessageFont(SJ("独自体"), 1);
  // Registered as a game face, it stands first in the list, and as the message font it is the
  // entry selected on opening.
  AddScriptFont(SJ("独自体"));
  std::pair<int, int> name_ink, sample_ink, script_sample_ink;
  std::vector<TFontRequest> requests;
  std::string first_item;
  Play(OpenFontDialog, [&](TDialog& d) {
    const TDialogControl* canvas = d.Item(dialogs::kPreviewCanvas);
    // A failed ASSERT leaves only this callback, and the test goes on after Play; the check for
    // empty requests below then ends it.
    ASSERT_NE(canvas, nullptr);
    first_item = d.GetSelectedText(1009);
    // The game's own face has no sample: "- No Sample -" is 13 narrow characters.
    script_sample_ink = InkColumns(canvas->canvas, 32, 56);
    ASSERT_GE(d.Controls().size(), 1u);
    const TDialogControl* list = d.Item(1009);
    ASSERT_GE(list->items.size(), 2u) << "no system face listed";
    // Cleared right before the choice, so that what is recorded belongs to the newly chosen face.
    stub_.requests.clear();
    PlayerChoose(d, 1009, 1);
    // Paints at once; otherwise the canvas could still hold the previous face when its ink is
    // measured.
    d.PaintIfNeeded();
    requests = stub_.requests;
    // The name is drawn in rows 2 to 25 and the sample in rows 32 to 55, each band as high as the
    // preview font.
    name_ink = InkColumns(canvas->canvas, 2, 26);
    sample_ink = InkColumns(canvas->canvas, 32, 56);
    PlayerClick(d, kDialogCancel);
  });
  EXPECT_EQ(first_item, SJ("独自体"));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().height, 24);
  EXPECT_EQ(requests.back().width, 10);
  // The stub draws a narrow character 10 pixels wide and a wide one 20: the sample's 13 wide
  // characters reach twice as far as "- No Sample -".
  EXPECT_EQ(sample_ink.first, script_sample_ink.first);
  // 13 wide characters take 13 * 20 = 260 pixels and 13 narrow ones 130. The limits of 240 and 140
  // leave room for the blank edges of the first and last character.
  EXPECT_GT(sample_ink.second - sample_ink.first, 240);
  EXPECT_LT(script_sample_ink.second - script_sample_ink.first, 140);
  EXPECT_GE(name_ink.first, 0);
  // Cancel keeps the message font.
  EXPECT_EQ(std::string(GetMessageFontName()), SJ("独自体"));
}

TEST_F(FontDialogTest, FixedMessageFontsGetTheWiderPreview) {
  Start();
  SetMessageFont("IPAGothic", 0);
  stub_.requests.clear();
  Play(OpenFontDialog, [](TDialog&) {});
  // The sample was painted as the dialog opened.
  ASSERT_FALSE(stub_.requests.empty());
  // The request carries the name set as message font, not the Japanese name a list entry would
  // have.
  EXPECT_EQ(stub_.requests.back().face, "IPAGothic");
  EXPECT_EQ(stub_.requests.back().width, 12);
  EXPECT_EQ(stub_.requests.back().height, 24);
}

TEST_F(FontDialogTest, WithoutAMessageFontTheSampleShowsTheListedFace) {
  Start();
  SetMessageFont("", 1);
  stub_.requests.clear();
  std::string listed;
  std::pair<int, int> name_ink;
  Play(OpenFontDialog, [&](TDialog& d) {
    listed = d.GetSelectedText(1009);
    name_ink = InkColumns(d.Item(dialogs::kPreviewCanvas)->canvas, 2, 26);
  });
  ASSERT_FALSE(listed.empty()) << "no face listed";
  // Without this check the loop below would pass on an empty list of requests.
  ASSERT_FALSE(stub_.requests.empty());
  for (const TFontRequest& r : stub_.requests) EXPECT_EQ(r.face, listed);
  EXPECT_GE(name_ink.first, 0) << "the face's name is not shown";
}

TEST_F(FontDialogTest, FontSelectDialogAnswersTheChoiceOrItsOwnFace) {
  Start();
  // The two game faces become entries 0 and 1, whatever fonts are installed.
  AddScriptFont(SJ("独自体"));
  AddScriptFont(SJ("別の体"));
  // OK on the second entry.
  dialogs_.Push([](TDialog& d) {
    PlayerChoose(d, 1009, 1);
    PlayerClick(d, kDialogOk);
  });
  EXPECT_EQ(TextOf(Call("font_select_dialog", {S(SJ("独自体")), I(1)})), SJ("別の体"));
  // OK changes the message font itself as well as the answer given to the script.
  EXPECT_EQ(std::string(GetMessageFontName()), SJ("別の体"));
  EXPECT_EQ(GetMessageFontProportional(), 1);
  // Cancel: the face given.
  dialogs_.Push([](TDialog& d) {
    PlayerChoose(d, 1009, 1);
    PlayerClick(d, kDialogCancel);
  });
  // "Nothing" is no listed face, so the answer has to be the argument itself and not the entry
  // selected in the list.
  EXPECT_EQ(TextOf(Call("font_select_dialog", {S("Nothing"), I(0)})), "Nothing");
  // The first call left this at 1, so the 0 comes from the second call's argument: it is applied
  // even though the dialog was cancelled.
  EXPECT_EQ(GetMessageFontProportional(), 0);
  EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"SELFONT", "SELFONT"}));
}

}  // namespace
}  // namespace quenor::shelltest
