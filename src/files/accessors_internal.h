// Pieces shared by the accessor files: the hooks into later subsystems and cache resets.
#pragma once
#include <string>

namespace quenor {

void RunMenuItemEnableHook(int item, bool enabled);
void ResetEnvAccessorCaches();

}  // namespace quenor
