// The mahjong system calls as native bodies over the state record, and their registration.
#pragma once
#include "platform/types.h"

namespace quenor {

struct TMahjongCall {
  u32 key;
  const char* name;
  int argc;        // arguments the call reads (first argument first)
  bool bridged;    // loads the script variables before and stores them after
  i32 (*body)(const i32* args);
};

// Every mahjong call in key order of registration; `count` receives the length.
const TMahjongCall* MahjongCalls(int* count);
const TMahjongCall* FindMahjongCall(u32 key);
// Runs one call with its integer arguments: too few arguments are reported and read as 0;
// the bridged calls load the variables first and store them afterwards.
i32 RunMahjongCall(const TMahjongCall& call, const i32* args, int argc);

// Registers every mahjong call with the system-call dispatcher and installs the VM host.
void RegisterMahjongSyscalls();

}  // namespace quenor
