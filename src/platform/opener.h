// Other programs started for the player: the desktop's opener for web pages and files, run with
// an argument vector (never through a shell) and reaped without the engine waiting for them.
#pragma once
#include <string>
#include <vector>

namespace quenor {

// Starts argv[0] (searched in PATH when it has no "/") with the arguments exactly as given:
// standard input from /dev/null, standard output and error shared. The child is reaped by a
// waiter of its own when it ends. Returns its pid, or -1 when it cannot be started.
int SpawnProgram(const std::vector<std::string>& argv);

// Asks the desktop to open a web address or a file (UTF-8) with its opener program
// ("xdg-open"). False when the opener cannot be started.
bool OpenWithDesktop(const std::string& target);

// The opener program (tests point it at a recorder; "" restores "xdg-open").
void SetDesktopOpener(const std::string& program);

}  // namespace quenor
