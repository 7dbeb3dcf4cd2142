// Opening the author's text editor at a script line, in development mode: the editor command of
// the settings store, split into arguments with the file and the line put in, run without a shell.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

// The settings-store value holding the command (never the env file or other files a game
// ships). "" or "none" means no editor.
constexpr char kEditorSetting[] = "Editor";
constexpr size_t kEditorCommandMax = 259;

// The arguments of an editor command (CP932): blanks separate them and double quotes group
// (the quotes themselves are dropped); backslashes and everything else stand as written. The
// first "%fn%" of the command becomes `file` (a host path, UTF-8) and the first "%line%" outside
// it the decimal line number, inside their arguments, so neither can split or add arguments and
// nothing in the file's name is read as a place-holder. The rest is converted to UTF-8.
std::vector<std::string> BuildEditorArguments(std::string_view command, const std::string& file, i32 line);

// Runs the editor at `line` of the source of the object `object_name` (see LocateObjectSource;
// "NAME.qns" in the source folder when neither source exists yet). Leaves full screen first.
// Nothing in the quiet error mode, without an editor command, or when the object is not a loose
// file; a launch that fails says nothing.
void OpenEditorAtLine(std::string_view object_name, i32 line);

}  // namespace quenor
