// The one list of system-call modules: every family registers its own keys from here.
#pragma once

namespace quenor {

// Registers the keys of every system-call module the engine has (start-up, qrun and the
// script-level tests call it once, after ClearSyscallRegistrations when they run again).
void RegisterAllSyscalls();

}  // namespace quenor
