// The slot dialog's procedure, the slot texts it shows, the file dialogs' default name and the
// file dialogs themselves, and loadsave_dialog.
#include "shell/save_slots.h"

#include <cstdio>

#include "files/accessors.h"
#include "files/archive.h"
#include "files/boxes.h"
#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "files/settings.h"
#include "platform/box.h"
#include "platform/file_chooser.h"
#include "platform/format.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/input.h"
#include "shell/save_file.h"
#include "shell/save_thumbnail.h"
#include "vm/dispatch.h"
#include "vm/lib_calls.h"
#include "vm/sys_settings.h"

namespace quenor {
namespace {

// Drives the slot dialog as a small state machine and runs the file dialogs for freely named
// saves. The front end reads View() and reports clicks; SelectRow only records the row, and the
// next Tick turns it into details, a preview, the OK state and result_. Ok and Cancel both close
// through End, which stores the page shown. Slot numbers follow from base_ and the row, so base_
// must be set before Fill builds the rows. ChooseSaveFile is separate: it asks in a loop until a
// name is accepted or the attempt is given up.
constexpr i32 kAutoQuickBase = 1101;
constexpr size_t kLongNameLimit = 192;

// Keeps two digits for any input: a tm_year of 124 gives "24", and the added 100 turns -1 into
// "99" instead of a signed number.
std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

i32 ReadBase() { return ReadSettingInt(GetRegGlobal(), GetRegLocal(), "LOADSAVEDLG_NumBase", 101); }

}  // namespace

void SplitSlotTitle(const std::string& title, std::string* chapter, std::string* comment) {
  const std::string mark = SJ("∵");
  const size_t at = SjisFindString(title, mark);
  if (at == std::string::npos) {
    chapter->clear();
    *comment = title;
    return;
  }
  *chapter = title.substr(0, at);
  *comment = title.substr(at + mark.size());
}

// The automatic and quick page has a tab only in load mode, so a stored 1101 falls back to 101
// when saving. A stored 350 is refused as well, because 350 % 100 is 50.
i32 UsablePageBase(i32 stored, bool load_mode) {
  const i32 last = load_mode ? kAutoQuickBase : 1001;
  if (stored >= 101 && stored <= last && stored % 100 == 1) return stored;
  return 101;
}

// ---- the dialog ----

TSlotDialog::TSlotDialog(i32 mode, i32 new_slot) : load_(mode != 0), new_slot_(new_slot) {
  base_ = UsablePageBase(ReadBase(), load_);
  for (int i = 1; i <= 10; ++i) view_.tabs.push_back("Page " + std::to_string(i));
  if (load_) view_.tabs.push_back("Auto / Quick");
  view_.columns = {"No", SJ("章題"), SJ("コメント"), SJ("日時"), "NEW"};
  view_.column_widths = {40, 160, 240, 120, 40};
  view_.caption = load_ ? SJ("データのロード") : SJ("データのセーブ");
  view_.prompt = load_ ? SJ("ロードするデータを選択してください") : SJ("セーブする場所を選択してください");
  view_.ok_text = load_ ? SJ("ロード") : SJ("セーブ");
  view_.cancel_text = SJ("キャンセル");
  // Turns the base into a tab index: 101 gives 0, 1001 gives 9 and 1101 gives 10, the extra tab of
  // load mode. SelectTab does the reverse.
  view_.tab = base_ / 100 - 1;
  Fill();
}

// On the automatic and quick page, row 0 is slot 10001, row 2 is 10003 and row 9 is 10010. Row 1
// yields 1102, a number at or above 0, so it is the missing date that keeps it from being chosen
// in Tick.
i32 TSlotDialog::SlotOfRow(i32 row) const {
  if (row < 0 || row >= static_cast<i32>(view_.rows.size())) return -1;
  if (base_ != kAutoQuickBase) return base_ + row;
  if (row == 0) return 10001;
  if (row == 1) return base_ + row;  // the empty row
  return 10001 + row;
}

void TSlotDialog::Fill() {
  view_.rows.assign(10, SlotDialogRow{});
  // Clearing the selection makes the next Tick see slot -1 and wipe the details of the page left
  // behind.
  view_.selected_row = -1;
  for (i32 i = 0; i < 10; ++i) {
    SlotDialogRow& r = view_.rows[static_cast<size_t>(i)];
    const i32 slot = SlotOfRow(i);
    char label[16];
    if (base_ != kAutoQuickBase) {
      // Labels run on across the pages: base 101 gives 10 - 9 = 1 for the first row, 201 gives 11,
      // and 1001 gives 91.
      std::snprintf(label, sizeof label, "%3d", base_ / 10 - 9 + i);
    } else if (i == 0) {
      std::snprintf(label, sizeof label, "Auto");
    } else if (i == 1) {
      continue;
    } else {
      std::snprintf(label, sizeof label, "Q %02d", i - 1);
    }
    r.label = label;
    const std::string title = SlotTitleText(slot);
    SplitSlotTitle(title, &r.chapter, &r.comment);
    r.date = SlotDateText(slot);
    // Numbered pages mark the slot passed in by the caller. The other page marks the automatic
    // save if it has a title, and the first quick save if it has a date.
    const bool is_new = base_ != kAutoQuickBase ? slot == new_slot_ : (i == 0 ? !title.empty() : i == 2 && !r.date.empty());
    if (is_new) r.mark = "NEW";
  }
}

void TSlotDialog::LoadPreview(i32 slot) {
  TThumbnail t;
  // Cleared before reading, so an unreadable thumbnail leaves no preview instead of the former
  // slot's picture. The version goes up in either case.
  view_.preview_w = view_.preview_h = 0;
  view_.preview_bgr.clear();
  if (ReadSlotThumbnail(SlotFileName(slot), &t)) {
    view_.preview_w = t.width;
    view_.preview_h = t.height;
    view_.preview_bgr = std::move(t.bgr);
  }
  ++view_.preview_version;
}

void TSlotDialog::SelectTab(i32 index) {
  if (index < 0 || index >= static_cast<i32>(view_.tabs.size()) || view_.done) return;
  view_.tab = index;
  base_ = index * 100 + 101;
  Fill();
}

void TSlotDialog::SelectRow(i32 row) {
  if (view_.done) return;
  view_.selected_row = row >= 0 && row < static_cast<i32>(view_.rows.size()) ? row : -1;
}

void TSlotDialog::ActivateRow(i32 row) {
  SelectRow(row);
  // Run at once, because result_ and ok_enabled still describe the row selected before; without it
  // a double click could confirm the wrong slot.
  Tick();
  if (result_ != -1) Ok();
}

void TSlotDialog::Tick() {
  if (view_.done) return;
  const i32 slot = SlotOfRow(view_.selected_row);
  // Nothing is reloaded while the slot stays the same, so frequent ticks do not read the file
  // again.
  if (slot == previous_) return;
  previous_ = slot;
  view_.preview_w = view_.preview_h = 0;
  view_.preview_bgr.clear();
  ++view_.preview_version;
  view_.ok_enabled = false;
  result_ = -1;
  if (slot < 0) {
    view_.chapter.clear();
    view_.comment.clear();
    view_.date.clear();
    return;
  }
  const SlotDialogRow& r = view_.rows[static_cast<size_t>(view_.selected_row)];
  view_.chapter = r.chapter;
  view_.comment = r.comment;
  view_.date = r.date;
  // Saving may pick an empty slot; loading needs a date, which empty and unreadable slots lack.
  // Otherwise result_ stays -1 and Ok does nothing.
  if (!load_ || !r.date.empty()) {
    view_.ok_enabled = true;
    LoadPreview(slot);
    result_ = slot;
  }
}

void TSlotDialog::End() {
  view_.done = true;
  view_.preview_bgr.clear();
  // Written after a cancel too, so the next dialog opens on the page last shown.
  WriteSettingInt(GetRegGlobal(), GetRegLocal(), "LOADSAVEDLG_NumBase", base_);
}

void TSlotDialog::Ok() {
  if (view_.done || !view_.ok_enabled) return;
  End();
}

void TSlotDialog::Cancel() {
  if (view_.done) return;
  result_ = -1;
  End();
}

i32 RunLoadSaveDialog(i32 mode, i32 new_slot) {
  RunPreDialogHook();
  TSlotDialog dialog(mode, new_slot);
  RunSlotDialog(dialog);
  // If the dialog ended without Ok or Cancel, result_ may still hold the highlighted slot.
  // Cancelling resets it to -1.
  if (!dialog.View().done) dialog.Cancel();
  return dialog.Result();
}

// ---- the file dialogs ----

std::string DefaultSaveFileName(const std::string& title) {
  std::string t = title;
  if (const size_t cut = SjisFindString(t, SJ("㊥")); cut != std::string::npos) t.resize(cut);
  const std::tm now = LibraryLocalTime();
  const std::string name = FormatText(SJ("%s（%s年%s月%s日 %s時%s分）.sav"),
                                      {t, Two(now.tm_year), Two(now.tm_mon + 1), Two(now.tm_mday),
                                       Two(now.tm_hour), Two(now.tm_min)});
  static const struct {
    char c;
    const char* wide;
  } kWide[] = {{'\\', "￥"}, {'/', "／"}, {':', "："}, {',', "，"}, {';', "；"}, {'*', "＊"},
               {'?', "？"},  {'\'', "”"}, {'<', "＜"}, {'>', "＞"}, {'|', "｜"}};
  std::string out;
  // Walks by character, not by byte: the second byte of a Shift-JIS character can equal '\\' or
  // '|', and replacing it would break the character. A length of 0 still advances by one, so the
  // loop ends.
  for (size_t i = 0; i < name.size();) {
    const size_t n = SjisCharBytes(std::string_view(name).substr(i));
    if (n == 1) {
      const char* wide = nullptr;
      for (const auto& w : kWide)
        if (name[i] == w.c) wide = w.wide;
      out += wide ? std::string(SJ(wide)) : std::string(1, name[i]);
    } else {
      out.append(name, i, n);
    }
    i += n ? n : 1;
  }
  return out;
}

bool ChooseSaveFile(std::string* engine_path, i32 mode, const std::string& title) {
  const bool save = mode != 0;
  if (!EnsureSaveFolder()) {
    ShowErrorBox(SJ("エラーです"));
    return false;
  }
  FileChooserRequest request;
  request.save = save;
  request.caption = save ? SJ("データに名前を指定してセーブ") : SJ("データの名前を指定してロード");
  request.filter_label = SJ("データ (*.sav)");
  request.host_folder = SaveHostPath("savedata");
  request.extension = "sav";
  if (save) request.initial_name = DefaultSaveFileName(title);
  RunPreDialogHook();
  EnableIme();
  bool chosen = false;
  for (;;) {
    const std::optional<std::string> answer = AskFileChooser(request);
    if (!answer) break;
    // Only the name part is kept, so the path lies in savedata whichever folder the answer named.
    std::string name(FileNamePart(*answer));
    if (name.empty() || name == "." || name == "..") break;
    if (SjisFind(name, '.') == std::string::npos) name += ".sav";
    const std::string path = "savedata\\" + name;
    // The limit counts the 9 bytes of "savedata\\" too, so a name of 183 bytes, extension
    // included, is already refused.
    if (path.size() >= kLongNameLimit) {
      ShowErrorBox(SJ("ファイル名が長すぎます"));
      break;
    }
    if (save) {
      if (ResolveHostPath(name, request.host_folder)) {
        const int r = ShowBox(FormatText(SJ("%s は既に存在します。\n上書きしますか？"), {name}), request.caption,
                              kBoxYesNo | kBoxIconWarning);
        if (r != kBoxResultYes) {
          // Declining to overwrite reopens the chooser with the same name; the other refusals end
          // the loop.
          request.initial_name = name;
          continue;
        }
      }
    } else if (!ResolveHostPath(name, request.host_folder)) {
      break;
    }
    *engine_path = path;
    chosen = true;
    break;
  }
  // Every way out of the loop passes here, so the input method is switched off again on cancel and
  // on error too.
  DisableIme();
  ResetInputState();
  return chosen;
}

namespace {

i32 SysLoadSaveDialog(i32 argc, bool) {
  return shell_args::Result(RunLoadSaveDialog(shell_args::Int(argc, 1), shell_args::Int(argc, 2)));
}

}  // namespace

void RegisterSlotDialogSyscalls() { RegisterSyscall(0x9AF10167, SysLoadSaveDialog, TSyscallKind::kPlain); }

}  // namespace quenor
