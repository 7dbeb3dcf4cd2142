// The slot dialog's procedure played by a scripted player (pages, rows, the automatic and quick
// saves, what can be chosen, the preview, the page kept in the settings), and the file dialogs
// with their default name, the question before a file is replaced and the length rule.
#include "graphics/page.h"
#include "platform/file_chooser.h"
#include "save_test_util.h"
#include "shell/save_slots.h"
#include "shell/save_thumbnail.h"
#include "vm/lib_calls.h"

namespace quenor::savetest {
namespace {

class SaveSlots : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    SetSlotDialogBackend(&dialog_);
    SetFileChooserBackend(&chooser_);
    point_ = WriteObject("START", SavePointScript("t"));
    ASSERT_NE(point_, nullptr);
  }
  void TearDown() override {
    SetSlotDialogBackend(nullptr);
    SetFileChooserBackend(nullptr);
    SaveTest::TearDown();
  }
  // Writes a save with `title` (and a 2 x 1 thumbnail) to a slot.
  void SaveTo(i32 slot, const std::string& title) {
    ResetRuntime();
    StartAt(point_);
    Ticks();
    SetSnapshotTitle(title);
    TPage* p = CreatePage24(4, 4, false);
    for (int y = 0; y < 4; ++y) std::memset(p->Row(y), 200, 12);
    CaptureThumbnail(p, 2, 1);
    ReleasePage(p, true);
    ASSERT_TRUE(WriteSaveFile(SlotFileName(slot)));
  }
  i32 Dialog(i32 mode, i32 new_slot, std::initializer_list<SlotDialogAction> actions) {
    dialog_.views.clear();
    for (const SlotDialogAction& a : actions) dialog_.Push(a);
    return Call("loadsave_dialog", {I(mode), I(new_slot)}).payload.i;
  }
  ScriptedSlotDialogBackend dialog_;
  ScriptedFileChooserBackend chooser_;
  TScriptObject* point_ = nullptr;
};

using A = SlotDialogAction;

TEST_F(SaveSlots, TitlesSplitAtTheirMarkAndPageBasesOffTheGridStartOnPageOne) {
  const std::string mark = SJ("∵");
  const struct {
    std::string title, chapter, comment;
  } splits[] = {{"ch" + mark + "co", "ch", "co"}, {"plain", "", "plain"}, {mark + "x", "", "x"},
                {"a" + mark + "b" + mark + "c", "a", "b" + mark + "c"}};
  for (const auto& s : splits) {
    std::string ch, co;
    SplitSlotTitle(s.title, &ch, &co);
    EXPECT_EQ(ch, s.chapter) << Cp932ToUtf8(s.title);
    EXPECT_EQ(co, s.comment) << Cp932ToUtf8(s.title);
  }
  const struct {
    i32 stored;
    bool load;
    i32 base;
  } bases[] = {{101, false, 101}, {1001, false, 1001}, {1101, false, 101}, {1101, true, 1101}, {1201, true, 101},
               {150, true, 101},  {1, true, 101},      {-99, false, 101}, {0, true, 101},      {501, true, 501}};
  for (const auto& b : bases) EXPECT_EQ(UsablePageBase(b.stored, b.load), b.base) << b.stored << " " << b.load;
}

TEST_F(SaveSlots, NumberedPagesShowTheirSlotsAndSaveModeChoosesAnyRow) {
  SaveTo(102, SJ("第二章∵森へ"));
  WriteInt("LOADSAVEDLG_NumBase", 1101);  // the automatic page, not offered when saving
  EXPECT_EQ(Dialog(0, 13, {{A::kTab, 1}, {A::kRow, 3}, {A::kOk, 0}}), 204);
  const SlotDialogView& first = dialog_.views.front();
  EXPECT_EQ(first.caption, SJ("データのセーブ"));
  EXPECT_EQ(first.ok_text, SJ("セーブ"));
  EXPECT_EQ(first.tabs.size(), 10u);
  EXPECT_EQ(first.tab, 0);
  EXPECT_FALSE(first.ok_enabled);
  EXPECT_EQ(first.rows[0].label, "  1");
  EXPECT_EQ(first.rows[9].label, " 10");
  EXPECT_EQ(first.rows[0].date, "");
  EXPECT_EQ(first.rows[1].chapter, SJ("第二章"));
  // Page 2: slots 201 to 210 labelled 11 to 20; the empty slot can be saved into.
  const SlotDialogView& page2 = dialog_.views[1];
  EXPECT_EQ(page2.rows[0].label, " 11");
  EXPECT_EQ(page2.rows[3].date, "");
  EXPECT_TRUE(dialog_.views[2].ok_enabled);
  EXPECT_EQ(ReadInt("LOADSAVEDLG_NumBase", -1), 201);
  // The slot's own row: chapter and comment apart, its date, NEW for the new slot.
  WriteInt("LOADSAVEDLG_NumBase", 101);
  EXPECT_EQ(Dialog(0, 103, {{A::kRow, 1}, {A::kCancel, 0}}), -1);
  const SlotDialogView& shown = dialog_.views[1];
  EXPECT_EQ(shown.rows[1].chapter, SJ("第二章"));
  EXPECT_EQ(shown.rows[1].comment, SJ("森へ"));
  EXPECT_EQ(shown.rows[1].date.size(), 17u);
  EXPECT_EQ(shown.rows[2].mark, "NEW");
  EXPECT_EQ(shown.rows[1].mark, "");
  EXPECT_EQ(shown.chapter, SJ("第二章"));
  EXPECT_EQ(shown.preview_w, 2);
  EXPECT_EQ(shown.preview_h, 1);
  EXPECT_EQ(shown.preview_bgr, std::vector<u8>(6, 200));
}

TEST_F(SaveSlots, LoadModeChoosesOnlySavedSlotsAndShowsTheAutomaticAndQuickSaves) {
  SaveTo(10001, "auto");
  WriteInt("QuickNum", 2);
  SaveTo(10003, "latest quick");  // quenor_quick2
  SaveTo(101, "one");
  WriteInt("LOADSAVEDLG_NumBase", 1101);
  // Row 1 is empty and row 3 (an older quick save) has no file: neither can be chosen.
  EXPECT_EQ(Dialog(1, 0, {{A::kRow, 1}, {A::kOk, 0}, {A::kRow, 3}, {A::kOk, 0}, {A::kActivate, 2}}), 10003);
  const SlotDialogView& v = dialog_.views.front();
  EXPECT_EQ(v.caption, SJ("データのロード"));
  ASSERT_EQ(v.tabs.size(), 11u);
  EXPECT_EQ(v.tabs[10], "Auto / Quick");
  EXPECT_EQ(v.tab, 10);
  const std::vector<std::string> labels = {"Auto", "", "Q 01", "Q 02", "Q 03", "Q 04", "Q 05", "Q 06", "Q 07", "Q 08"};
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(v.rows[i].label, labels[i]) << i;
  EXPECT_EQ(v.rows[0].comment, "auto");
  EXPECT_EQ(v.rows[0].mark, "NEW");
  EXPECT_EQ(v.rows[2].comment, "latest quick");
  EXPECT_EQ(v.rows[2].mark, "NEW");
  EXPECT_EQ(v.rows[3].mark, "");
  EXPECT_FALSE(dialog_.views[1].ok_enabled);
  EXPECT_FALSE(dialog_.views[2].done);  // OK while disabled does nothing
  EXPECT_FALSE(dialog_.views[3].ok_enabled);
  EXPECT_TRUE(dialog_.views.back().done);
  EXPECT_EQ(ReadInt("LOADSAVEDLG_NumBase", -1), 1101);
  // On page 1 only slot 101 has a file; Cancel answers -1.
  EXPECT_EQ(Dialog(1, 0, {{A::kTab, 0}, {A::kRow, 1}, {A::kOk, 0}, {A::kRow, 0}, {A::kActivate, 0}}), 101);
  EXPECT_EQ(Dialog(1, 0, {{A::kRow, 0}, {A::kCancel, 0}}), -1);
  // The headless dialog cancels.
  SetSlotDialogBackend(nullptr);
  EXPECT_EQ(Call("loadsave_dialog", {I(1), I(0)}).payload.i, -1);
}

TEST_F(SaveSlots, DefaultNamesAreCutAtTheMarkAndHoldNoCharacterAFileNameCannot) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 6;
  t.tm_mday = 9;
  t.tm_hour = 8;
  t.tm_min = 5;
  SetLibraryLocalTimeForTests(&t);
  const std::string stamp = SJ("（24年07月09日 08時05分）.sav");
  const struct {
    std::string title, name;
  } cases[] = {
      {"plain", "plain" + stamp},
      {std::string("ch") + SJ("㊥") + "rest", "ch" + stamp},
      {"a:b?c", "a" + std::string(SJ("：")) + "b" + SJ("？") + "c" + stamp},
      {"\\/,;*'<>|", std::string(SJ("￥／，；＊”＜＞｜")) + stamp},
      {SJ("ソ表"), std::string(SJ("ソ表")) + stamp},  // 0x5C trail bytes stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultSaveFileName(c.title), c.name) << Cp932ToUtf8(c.title);
  SetLibraryLocalTimeForTests(nullptr);
}

TEST_F(SaveSlots, FileDialogsChooseInTheSaveFolderAskBeforeReplacingAndRefuseLongNames) {
  StartAt(point_);
  Ticks();
  SetSnapshotTitle("Title");
  // Save: the default name is offered; the chosen name gets ".sav" and is written.
  chooser_.PushAnswer(std::string("mine"));
  EXPECT_EQ(Call("save_write_dialog").payload.i, 0);
  ASSERT_EQ(chooser_.requests.size(), 1u);
  const FileChooserRequest& r = chooser_.requests[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.caption, SJ("データに名前を指定してセーブ"));
  EXPECT_EQ(r.initial_name.substr(0, 5), "Title");
  EXPECT_EQ(std::filesystem::path(r.host_folder), std::filesystem::path(dir_ + "/savedata"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/savedata/mine.sav"));
  EXPECT_EQ(ListChooserFiles(r), (std::vector<std::string>{"mine.sav"}));
  // An existing name asks first: No asks for a name again, Yes replaces it.
  chooser_.PushAnswer(std::string("mine.sav"));
  chooser_.PushAnswer(std::string("mine.sav"));
  boxes_.Clear();
  boxes_.PushAnswer(kBoxResultNo);
  boxes_.PushAnswer(kBoxResultYes);
  EXPECT_EQ(Call("save_write_dialog").payload.i, 0);
  EXPECT_EQ(boxes_.Records().size(), 2u);
  EXPECT_EQ(chooser_.requests.back().initial_name, "mine.sav");
  // Names of 192 bytes or more (with the folder) are refused; a cancel writes nothing.
  boxes_.Clear();
  chooser_.PushAnswer(std::string(190, 'n'));
  EXPECT_EQ(Call("save_write_dialog").payload.i, -1);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("ファイル名が長すぎます"));
  chooser_.PushAnswer(std::nullopt);
  EXPECT_EQ(Call("save_write_dialog").payload.i, -1);
  // Load: a listed file is loaded; a folder in the answer is dropped; a damaged one refused.
  chooser_.PushAnswer(std::string("..\\..\\mine.sav"));
  EXPECT_EQ(Call("save_load_dialog").payload.i, 0);
  EXPECT_EQ(chooser_.requests.back().caption, SJ("データの名前を指定してロード"));
  EXPECT_FALSE(chooser_.requests.back().save);
  EXPECT_EQ(GetLoadPath(), "savedata\\mine.sav");
  EXPECT_EQ(GetRunState(), kRunLoadSave);
  SetRunState(kRunOn);
  WriteFile("savedata/bad.sav", std::vector<u8>(100, 1));
  boxes_.Clear();
  chooser_.PushAnswer(std::string("bad.sav"));
  EXPECT_EQ(Call("save_load_dialog").payload.i, -1);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("ロードに失敗しました"));
  chooser_.PushAnswer(std::string("absent.sav"));
  EXPECT_EQ(Call("save_load_dialog").payload.i, -1);
  // The menu's load-by-name request goes through the same dialog.
  chooser_.PushAnswer(std::string("mine.sav"));
  PostRequestIfAccepted(kRequestLoadDialog);
  EXPECT_EQ(RunPendingRequest(), -1);
}

}  // namespace
}  // namespace quenor::savetest
