// Save slots and the ready-made dialogs: the slot texts (title, date), the load/save slot
// dialog's procedure with its pages of numbered slots and the automatic and quick saves, and
// the file dialogs for save files with free names.
#pragma once
#include <string>

#include "platform/slot_dialog.h"
#include "platform/types.h"

namespace quenor {

// A slot file's title (empty when missing or foreign) and its last-write time in local time
// as "YY/MM/DD hh:mm:ss" (empty when missing, short or foreign).
std::string SlotTitleText(i32 slot);
std::string SlotDateText(i32 slot);

// A title split at its first "∵": the chapter before it, the comment after it; a title without
// one is all comment.
void SplitSlotTitle(const std::string& title, std::string* chapter, std::string* comment);

// The registry's page base made usable: 101, 201, ..., 1001, and 1101 in load mode; anything
// else is 101.
i32 UsablePageBase(i32 stored, bool load_mode);

// The slot dialog's procedure (one dialog at a time).
class TSlotDialog : public SlotDialogProc {
 public:
  // mode 0 save, else load; `new_slot` gets the mark "NEW" on numbered pages.
  TSlotDialog(i32 mode, i32 new_slot);
  const SlotDialogView& View() const override { return view_; }
  void SelectTab(i32 index) override;
  void SelectRow(i32 row) override;
  void ActivateRow(i32 row) override;
  void Tick() override;
  void Ok() override;
  void Cancel() override;
  // The chosen slot, or -1.
  i32 Result() const { return result_; }
  i32 PageBase() const { return base_; }
  // The slot of a row of the page shown (-1 for none).
  i32 SlotOfRow(i32 row) const;

 private:
  void Fill();
  void LoadPreview(i32 slot);
  void End();
  bool load_;
  i32 new_slot_;
  i32 base_ = 101;
  i32 previous_ = -1;
  i32 result_ = -1;
  SlotDialogView view_;
};

// loadsave_dialog's work: the pre-dialog hook, then the dialog; the chosen slot or -1.
i32 RunLoadSaveDialog(i32 mode, i32 new_slot);

// The default name of a save dialog: the title cut at its first "㊥", then
// "（YY年MM月DD日 hh時mm分）.sav" of now, with the characters a file name cannot hold
// (\ / : , ; * ? ' < > |) in their full-width forms (double-byte characters left whole).
std::string DefaultSaveFileName(const std::string& title);

// The file dialogs in the save root's "savedata" folder: mode 1 save (the default name from
// `title`, the question before a file is replaced), 0 open. True with the engine path of the
// chosen file ("savedata\<name>"); false when cancelled or refused ("ファイル名が長すぎます"
// for names of 192 bytes or more).
bool ChooseSaveFile(std::string* engine_path, i32 mode, const std::string& title);

// Registers loadsave_dialog.
void RegisterSlotDialogSyscalls();

}  // namespace quenor
