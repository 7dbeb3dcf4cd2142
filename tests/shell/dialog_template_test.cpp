// Dialog templates: the built-in set with the controls, texts and captions the dialogs need,
// and the reader's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sjis.h"
#include "shell/dialog_template.h"
#include "shell/resources.h"

namespace quenor {
namespace {

using K = TDialogControlKind;

// The file names come from DialogTemplateFiles(), so a file is covered here as soon as it is
// listed there.
TEST(DialogTemplates, EveryBuiltInFileReads) {
  for (const std::string& f : DialogTemplateFiles()) {
    SCOPED_TRACE(f);
    std::vector<TDialogTemplate> all;
    std::string error;
    // A missing or empty resource ends the whole test here, so the files listed after it are not
    // looked at in that run.
    ASSERT_FALSE(GetResourceFile(f).empty());
    EXPECT_TRUE(ParseDialogTemplates(GetResourceFile(f), &all, &error)) << error;
    // A file that parses without error but yields no dialog would pass the check above; this one
    // catches it.
    EXPECT_FALSE(all.empty());
  }
}

// The SUB_ dialogs must exist and have an empty caption, which is a different result from a name
// that is not found.
TEST(DialogTemplates, CaptionsOfTheDialogs) {
  const struct {
    const char* name;
    const char* caption;
  } cases[] = {
      {"VOICE_SETUP", "音声個別設定"},   {"VOLUMECONFIG", "サウンド設定"},  {"SPEEDCONFIG", "スピード設定"},
      {"SELFONT", "フォント選択"},       {"EXTRASETUP", "拡張設定"},        {"CONFIG_ALL", "コンフィグレーション"},
      {"ABOUTDIALOG", "バージョン情報"}, {"ABOUTDIALOG_DEBUG", "バージョン情報"},
      {"USERSUPPORT", "ユーザーサポート"}, {"SCREENOPTION", "スクリーン詳細設定"},
      {"SUB_SPEEDCONFIG", ""},           {"SUB_VOLUMECONFIG", ""},          {"SUB_SCREENOPTION", ""},
      {"SUB_SCREENOPTION_HALFHD", ""},   {"SUB_SELFONT", ""},
  };
  for (const auto& c : cases) {
    const TDialogTemplate* t = FindDialogTemplate(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    // Captions are held in CP932 while the expected strings are UTF-8, so the stored text is
    // converted before comparing.
    EXPECT_EQ(Cp932ToUtf8(t->caption), c.caption) << c.name;
  }
  // An unknown name gives null, so a caller has to test the result before using it.
  EXPECT_EQ(FindDialogTemplate("NO_SUCH_DIALOG"), nullptr);
}

TEST(DialogTemplates, ControlsCarryTheirIdsKindsAndTexts) {
  const struct {
    const char* dialog;
    i32 id;
    K kind;
    const char* text;  // null: not checked
    bool hidden;
  } cases[] = {
      {"VOICE_SETUP", 1039, K::kCheck, "音声は全てOFF", false},
      {"VOICE_SETUP", 1, K::kDefButton, "OK", false},
      {"VOICE_SETUP", 1074, K::kStatic, "", true},
      {"VOLUMECONFIG", 1001, K::kSlider, nullptr, false},
      {"VOLUMECONFIG", 1004, K::kCheck, "男性の音声をＯＦＦ", false},
      {"VOLUMECONFIG", 1005, K::kCheck, "女性の音声をＯＦＦ", false},
      {"VOLUMECONFIG", 1008, K::kCheck, "効果音をOFF", false},
      {"VOLUMECONFIG", 2, K::kButton, "ｷｬﾝｾﾙ", false},
      {"VOLUMECONFIG", 1000, K::kButton, "初期化", false},
      {"SPEEDCONFIG", 1004, K::kCheck, "CTRLキーのスキップ動作は既読のみ", false},
      {"SELFONT", 1009, K::kCombo, nullptr, false},
      {"SELFONT", 1100, K::kCanvas, nullptr, false},
      {"EXTRASETUP", 1089, K::kRadio, "灰", false},
      {"EXTRASETUP", 1085, K::kRadio, "完全カット", true},
      {"EXTRASETUP", 1005, K::kCheck, "♀ボイスをカット", false},
      {"CONFIG_ALL", 1048, K::kTab, nullptr, false},
      {"CONFIG_ALL", 1000, K::kButton, "初期化", false},
      {"SUB_SPEEDCONFIG", 1005, K::kCheck, "選択肢後もスキップを継続", false},
      {"SUB_VOLUMECONFIG", 1062, K::kSlider, nullptr, false},
      {"SUB_VOLUMECONFIG", 1014, K::kCheck, "人物の場所に合わせて音声をパンニング", false},
      {"SUB_SCREENOPTION", 1055, K::kRadio, "フルスクリーンモード", false},
      {"SUB_SCREENOPTION_HALFHD", 1056, K::kRadio, "1280x720(実サイズ / 高速 / 推奨)", false},
      {"SUB_SELFONT", 1005, K::kCheck, "影付き", false},
      {"ABOUTDIALOG", 1012, K::kLink, nullptr, false},
      {"ABOUTDIALOG_DEBUG", 1008, K::kCheck, "音声再生の倍速化(16bit/Monoのみ)", false},
      {"ABOUTDIALOG_DEBUG", 1010, K::kEdit, nullptr, false},
      {"USERSUPPORT", 1060, K::kStatic, nullptr, false},
      {"SCREENOPTION", 1006, K::kCheck, "全画面時に拡大する（中～低速にパフォーマンスは低下）", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(c.id));
    const TDialogTemplate* t = FindDialogTemplate(c.dialog);
    ASSERT_NE(t, nullptr);
    // An id is unique only within its dialog: 1005 is one check box in VOLUMECONFIG and another in
    // EXTRASETUP, so the lookup goes through the template.
    const TDialogControlDef* def = t->Find(c.id);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, c.kind);
    // Null skips the comparison, but "" is a real expectation: control 1074 of VOICE_SETUP must
    // have no text.
    if (c.text) EXPECT_EQ(Cp932ToUtf8(def->text), c.text);
    EXPECT_EQ(def->hidden, c.hidden);
  }
  // The quiet about box has none of the development controls.
  EXPECT_EQ(FindDialogTemplate("ABOUTDIALOG")->Find(1004), nullptr);
  // Find can be called on the result directly because the table above has already asserted that
  // both dialogs exist.
  EXPECT_EQ(FindDialogTemplate("SUB_SCREENOPTION")->Find(1008), nullptr);
}

// Positions are compared only with each other, so the boxes can be moved as a block without
// touching this test. The list holds 4 + 26 = 30 ids, which makes 15 rows.
TEST(DialogTemplates, TheVoiceBoxesStandTwoToARowInNameOrder) {
  const TDialogTemplate* t = FindDialogTemplate("VOICE_SETUP");
  ASSERT_NE(t, nullptr);
  // The ids have gaps (1007 and 1009 to 1012 are not in the list), so the order is that of this
  // list and not plain counting.
  std::vector<i32> ids = {1004, 1005, 1006, 1008};
  for (i32 id = 1013; id <= 1038; ++id) ids.push_back(id);
  for (size_t i = 0; i < ids.size(); ++i) {
    const TDialogControlDef* box = t->Find(ids[i]);
    // Clearing the lowest bit gives the left box of the pair: for i = 5 it is ids[4], so 1014 is
    // measured against 1013. For an even i it is the box itself.
    const TDialogControlDef* first = t->Find(ids[i & ~size_t{1}]);
    ASSERT_TRUE(box && first) << ids[i];
    EXPECT_EQ(box->kind, K::kCheck);
    EXPECT_EQ(box->y, first->y) << "name " << i << " not on its row";
    if (i % 2) EXPECT_GT(box->x, first->x);
    // Two places back is the same column one row higher; that box was already found on an earlier
    // pass, so it is not null here.
    if (i >= 2) EXPECT_GT(box->y, t->Find(ids[i - 2])->y);
  }
}

// Each row breaks one rule. In "outside the dialog" the button starts at 95 and is 10 wide, ending
// at 105 in a dialog 100 wide; in "bad number" the width is a 1 followed by the letter O.
TEST(DialogTemplates, BadTextsAreRefusedWithTheirLine) {
  const struct {
    const char* what;
    const char* text;
    // The whole expected error: the offending line without its indent. For a repeated id or name
    // that is the second occurrence, and for a missing END it is the last line read, behind a
    // prefix.
    const char* line;
  } cases[] = {
      {"unknown kind", "DIALOG A 100 50 \"x\"\n  KNOB 1 0 0 10 10\nEND\n", "KNOB 1 0 0 10 10"},
      {"outside the dialog", "DIALOG A 100 50 \"x\"\n  BUTTON 1 95 0 10 10 \"b\"\nEND\n", "BUTTON 1 95 0 10 10 \"b\""},
      {"id twice", "DIALOG A 100 50 \"x\"\n  CHECK 5 0 0 10 10\n  CHECK 5 0 20 10 10\nEND\n", "CHECK 5 0 20 10 10"},
      {"name twice", "DIALOG A 10 10 \"x\"\nEND\nDIALOG A 10 10 \"y\"\nEND\n", "DIALOG A 10 10 \"y\""},
      {"bad number", "DIALOG A 100 50 \"x\"\n  STATIC -1 0 0 1O 10\nEND\n", "STATIC -1 0 0 1O 10"},
      {"zero size", "DIALOG A 100 50 \"x\"\n  STATIC -1 0 0 0 10\nEND\n", "STATIC -1 0 0 0 10"},
      {"unknown flag", "DIALOG A 100 50 \"x\"\n  STATIC -1 0 0 5 5 \"s\" BLINK\nEND\n", "STATIC -1 0 0 5 5 \"s\" BLINK"},
      {"not CP932", "DIALOG A 100 50 \"x\"\n  STATIC -1 0 0 5 5 \"한\"\nEND\n", "STATIC -1 0 0 5 5 \"한\""},
      {"no caption", "DIALOG A 100 50\nEND\n", "DIALOG A 100 50"},
      {"no END", "DIALOG A 100 50 \"x\"\n  STATIC -1 0 0 5 5\n", "missing END after: STATIC -1 0 0 5 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TDialogTemplate> out;
    std::string error;
    EXPECT_FALSE(ParseDialogTemplates(c.text, &out, &error));
    EXPECT_EQ(error, c.line);
    // A refusal hands over nothing, not even dialogs completed before the bad line: in "name
    // twice" the first A is already closed by its END.
    EXPECT_TRUE(out.empty());
  }
  // A good one, with every flag.
  std::vector<TDialogTemplate> out;
  std::string error;
  // The leading # line is skipped as a comment. The numbers after EDIT are id, x, y, width and
  // height, and LIMIT takes the number that follows it.
  ASSERT_TRUE(ParseDialogTemplates("# c\nDIALOG B 100 50 \"ｷｬﾝｾﾙ\"\n  EDIT 7 1 2 30 12 \"t\" HIDDEN DISABLED GROUP CENTER LIMIT 20\nEND\n",
                                   &out, &error))
      << error;
  // This has to stop the test on a wrong count, since out[0] is read next.
  ASSERT_EQ(out.size(), 1u);
  const TDialogControlDef& e = out[0].controls.at(0);
  // The caption went in as UTF-8 and is stored as CP932, so converting it back must give the same
  // half-width kana.
  EXPECT_EQ(Cp932ToUtf8(out[0].caption), "ｷｬﾝｾﾙ");
  EXPECT_EQ(e.kind, K::kEdit);
  EXPECT_EQ((std::vector<i32>{e.id, e.x, e.y, e.w, e.h, e.limit}), (std::vector<i32>{7, 1, 2, 30, 12, 20}));
  EXPECT_TRUE(e.hidden && e.disabled && e.group && e.centred);
}

}  // namespace
}  // namespace quenor
