// Between the debugger link's two files: the variable services its hook calls and the sender.
#pragma once
#include <string_view>

#include "platform/types.h"

namespace quenor {

// The variable services of the hook. While `stopped` the stopped thread is the current one and
// its table and frame are searched too; otherwise only the eternal and global tables are.
i64 SendVariableByHash(u32 hash, bool stopped);   // 0 sent, -1 not found
i64 VariableWordByHash(u32 hash, bool stopped);   // the payload word, 0 none
void SendLocalSlot(i32 slot, bool stopped);
i64 LocalSlotWord(i32 slot, bool stopped);
void SendStringData(u32 id);
i64 StoreFromSetRecord(std::string_view bytes, bool stopped);  // 0 stored, -1 refused
// Drops the ids handed out for strings and arrays (and the references they hold).
void ReleaseDebugValueIds();

// Posts a WM_COPYDATA record to the debugger (bounded); a failed post drops the link and
// releases the engine.
void PostDebugRecord(u64 kind, std::string_view bytes);

}  // namespace quenor
