// Start-up's development wiring: the debugger link, compile on demand, the editor launch, the
// watch list in the status strip and the page-source text.
#pragma once
#include <string>

namespace quenor {

// The menu hook's editor (F11), page-source copy (C) and dropped-script compile reach the VM's
// development features (each does nothing in the quiet error mode); the about box's OK hands
// over its watch list and editor command.
void InstallDevelopmentCommands();
// Step 27, once the main window exists: links to the debugger that "/DEBUG:N" in the command
// line names and waits until it lets the engine go (nothing without the switch).
void AttachDebuggerFromCommandLine(const std::string& command_line);
// In the verbose error mode: objects built on demand, error reports opening the editor, and the
// watch list (CP932 names) shown in the window's status strip.
void StartDevelopmentFeatures(const std::string& watch_list);
// A new watch list (the about box's OK).
void ApplyWatchList(const std::string& cp932);

}  // namespace quenor
