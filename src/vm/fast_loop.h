// The fast instruction loop (interp.h selects it): runs the current thread's turn with the
// opcode handlers `ops` for every instruction it does not run inline.
#pragma once
#include "vm/interp.h"

namespace quenor {

void RunTurnFast(OpcodeHandler const* ops);

}  // namespace quenor
