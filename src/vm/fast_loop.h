// The fast instruction loop (interp.h selects it): runs the current thread's turn, every
// instruction it does not run inline through the checked handlers.
#pragma once
#include "vm/interp.h"

namespace quenor {

void RunTurnFast();

}  // namespace quenor
