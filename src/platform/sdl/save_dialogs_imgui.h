// The load/save slot dialog and the file chooser of the save and open dialogs, drawn in the game
// window as ImGui modals.
#pragma once
#include "platform/file_chooser.h"
#include "platform/slot_dialog.h"

namespace quenor {

// The slot dialog: the pages as tabs, the slot list, the three read-only fields, the preview
// 1:1 and OK / Cancel. Up and Down move the selection, Left and Right change the page, Enter
// (or a double click) takes the selected row, Esc or a right click cancels. Without the game
// window (or off the main thread) it cancels as the headless backend does.
SlotDialogBackend* GetInWindowSlotDialogBackend();

// The file chooser: the folder's files, the name field (a save dialog takes a new name), OK
// and Cancel; a click takes a listed name into the field, a double click or Enter answers,
// Esc cancels. Only characters CP932 can hold are typed. Without the game window it answers
// as the headless backend does.
FileChooserBackend* GetInWindowFileChooserBackend();

// Makes both the backends of their dialogs.
void InstallInWindowSaveDialogs();

}  // namespace quenor
