// The exit-handler stack: orderly release and exit run the handlers, newest first, then _exit.
#pragma once

namespace quenor {

using ExitHandler = void (*)();

// Registers a handler; handlers run once each, newest first, from RunExitHandlersAndExit.
void PushExitHandler(ExitHandler handler);

// Runs every registered handler once (a handler that exits again does not re-run earlier
// ones), flushes stdio and ends the process with _exit(code): no static destructor runs
// while other threads may still live.
[[noreturn]] void RunExitHandlersAndExit(int code);

// For tests: forgets every handler without running it.
void ClearExitHandlers();

}  // namespace quenor
