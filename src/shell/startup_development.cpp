// Start-up's development wiring: the debugger named on the command line, compile on demand, the
// editor launch, the watch list in the window's status strip and the page-source text.
#include "shell/startup_development.h"

#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/dialog_settings.h"
#include "shell/startup.h"
#include "vm/compile_on_demand.h"
#include "vm/debugger.h"
#include "vm/editor_launch.h"
#include "vm/script_errors.h"
#include "vm/watch_list.h"

namespace quenor {
namespace {

void OpenEditor(const std::string& object_name, i32 line) { OpenEditorAtLine(object_name, line); }
std::string PageSource() { return GetPageSourceText(); }
void CompileDropped(const char* name) { CompileDroppedScript(name); }
void NewWatchList(const std::string& cp932) { ApplyWatchList(cp932); }

// The watch text replaces the strip's text (the strip draws UTF-8).
void ShowWatchText(const std::string& cp932) {
  const WindowId w = GetMainWindow();
  if (!w) return;
  const std::string text = Cp932ToUtf8(cp932);
  CurrentMenuBackend().SetStatusText(w, &text);
}

}  // namespace

void InstallDevelopmentCommands() {
  TCommandHookServices hs;
  hs.open_editor_at_line = &OpenEditor;
  hs.page_source_text = &PageSource;
  hs.compile_dropped_script = &CompileDropped;
  SetCommandHookServices(hs);
  // The about box's OK: the watch list from now on, the editor command in memory (the box
  // stores both in the settings, where the editor launch reads its command).
  TDialogServices ds;
  ds.set_watch_list = &NewWatchList;
  ds.set_editor_command = &SetEditorCommand;
  SetDialogServices(ds);
}

void AttachDebuggerFromCommandLine(const std::string& command_line) { AttachDebugger(command_line.c_str()); }

void StartDevelopmentFeatures(const std::string& watch_list) {
  if (IsQuietErrorMode()) return;
  InstallDevelopmentFeatures();
  SetWatchStatusArea(true, &ShowWatchText);
  SetWatchList(watch_list);
}

void ApplyWatchList(const std::string& cp932) { SetWatchList(cp932); }

}  // namespace quenor
