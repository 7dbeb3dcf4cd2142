// The interpreter loop: run states, the tick, the opcode table and the inline opcodes.
#pragma once
#include "platform/types.h"
#include "vm/opcodes.h"

namespace quenor {

enum TRunState : i32 {
  kRunOn = 0,
  kRunYield = 1,
  kRunLoadSave = 2,
  kRunEndTurn = 4,
  kRunNothingLeft = 5,
};

void SetRunState(i32 state);
i32 GetRunState();

// Runs ticks until a save is to be loaded (2) or nothing is left to run (5).
i32 RunScriptVm();
// One tick; returns -1 to go on, else the value RunScriptVm returns.
i32 RunScriptTick();
// Runs the current thread until it yields (used by the loop and by native callers).
void RunCurrentThreadTurn();

// The instruction loop a turn runs in. kReference executes every instruction through its
// handler with every check; kFast runs verified code inline and hands everything else to the
// same handlers, with the same results. The reference stays selectable for comparisons.
enum class TInterpreterLoop : u8 { kReference = 0, kFast = 1 };
void SelectInterpreterLoop(TInterpreterLoop loop);
TInterpreterLoop GetInterpreterLoop();

// Forgets the loop's own state (frame counter, force-frame flag, frame-skip divisor,
// return-to-title flag, run state) so that two runs start alike.
void ResetInterpreterLoopState();

// Test builds only (nothing otherwise): a budget of instructions for the whole run, 0 for none.
// When it is spent the turn ends (run state 4) before the next instruction, every later turn
// ends at once, and StepLimitReached() answers true; the caller abandons the run.
void SetStepLimit(u64 steps);
bool StepLimitReached();

// Loop state set by system calls.
void SetHoldFlag(bool on);
bool GetHoldFlag();
void SetForceFrameFlag(bool on);
u32 GetFrameCounter();
void SetReturnToTitle(bool on);
// Forgets the cached frame-skip divisor (read again on the next open gate).
void ResetFrameSkipDivisor();
// AGGSKIP mapping: <=0 -> 0, 1..3 -> n+1, >3 -> 4.
i32 MapFrameSkipDivisor(i32 aggskip);

// Opcodes handled by other subsystems (message text 0x840-0x842). The handler runs with the
// IP after the opcode word and reads its operands through the code-read helpers below. The
// layout tells the code verifier how long the instruction is (kOpaque: only the handler
// knows); without one an opcode of the map keeps its layout and any other is opaque. A null
// handler removes the registration (an opcode of the map gets its own handler back).
using OpcodeHandler = void (*)(u16 opcode);
void RegisterOpcodeHandler(u16 opcode, OpcodeHandler handler);
void RegisterOpcodeHandler(u16 opcode, OpcodeHandler handler, TOperandLayout layout);

// Operand reads at the current IP (bounded by the code; a read past the end faults the frame
// and returns 0 / null).
i16 ReadCodeS16();
u16 ReadCodeU16();
u32 ReadCodeU32();
// `len` bytes at the IP, advanced over; null when they run past the code.
const u8* ReadCodeBytes(size_t len);
// Moves the current IP back by `bytes` (re-run of a waiting instruction).
void RewindIp(u32 bytes);

}  // namespace quenor
