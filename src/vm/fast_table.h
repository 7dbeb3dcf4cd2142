// The fast loop's table of an object: for every code byte, how an instruction starting there
// runs. An entry other than kFastGeneric promises that the instruction (or the run of
// instructions a fused entry stands for) lies whole inside the code with every static jump
// target inside too, and that its opcodes have their built-in handlers; entry 0 runs the
// instruction through its checked handler. Code rewritten at run time (slot hints, call
// caches) has the entries around it worked out again.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace quenor {

struct TScriptObject;

enum TFastOp : u8 {
  kFastGeneric = 0,
  kFastPushInt,
  kFastPushFloat,
  kFastPushString,
  kFastLoadLocalInt,       // load.i of a local, plain
  kFastLoadLocalNumber,    // load.i / load.f of a local with any update and modifier
  kFastLoadGlobalNumber,   // the same for an eternal or global variable
  kFastLoadLocalString,
  kFastLoadGlobalString,
  kFastIntAdd,
  kFastIntSub,
  kFastIntMul,
  kFastIntLt,
  kFastIntLe,
  kFastIntGt,
  kFastIntGe,
  kFastIntEq,
  kFastIntNe,
  kFastIntOther,           // the other int operator cells
  kFastFloatBinary,
  kFastConcat,
  kFastStoreLocalInt,      // st.set.i to a local, keep form
  kFastStoreLocalIntDrop,
  kFastStoreLocalFloat,
  kFastStoreLocalFloatDrop,
  kFastStoreLocalString,
  kFastStoreLocalStringDrop,
  kFastStoreGlobalInt,     // st.set.i to an eternal or global variable
  kFastStoreGlobalIntDrop,
  kFastCompoundLocalInt,   // the int compound stores to a local
  kFastCompoundLocalIntDrop,
  kFastCompoundLocalAdd,   // the same for st.add.i
  kFastCompoundLocalAddDrop,
  kFastLoadElement1,       // load.i / load.f of an element with one index
  kFastLoadGlobalElement,  // the same, plain, of a global array
  kFastLoadLocalElement,   // the same, plain, of a local array
  kFastJump,
  kFastJumpTrue,
  kFastJumpFalse,
  kFastPop,
  kFastCall,
  kFastCallDrop,
  kFastReturn,
  kFastSyscall,
  // Fused runs of instructions, each checked whole before it runs.
  kFastCompareBranch,      // load.i local; push.i K; int comparison; jt / jf
  kFastCompareLtFalse,     // the same with lt.i and jf, and so on
  kFastCompareLeFalse,
  kFastCompareGtFalse,
  kFastCompareGeFalse,
  kFastCompareEqFalse,
  kFastCompareNeFalse,
  kFastIncrement,          // load.i local with ++; pop
  kFastDecrement,          // load.i local with --; pop
  kFastIncrementJump,      // load.i local with ++; pop; jmp (the end of a counting loop)
  kFastDecrementJump,
  kFastLocalConstOp,       // load.i local; push.i K; int operator
  kFastLocalConstAdd,
  kFastLocalConstSub,
  kFastLocalConstMul,
  kFastConstOp,            // push.i K; int operator
  kFastConstAdd,
  kFastConstSub,
  kFastConstMul,
  kFastIndexLocalElement,  // load.i local; a plain number element read of a local array with it
  kFastIndexGlobalElement, // the same of a global array
  kFastOpCount
};

// Number of instructions a fused entry stands for (1 for the others).
int FastOpSteps(u8 fast_op);

// The entry for an instruction at `offset` of `code` (`size` bytes).
u8 FastOpAt(const u8* code, u32 size, u32 offset);

// Builds (or rebuilds in place) the table of an object: size + 1 entries, the last generic.
void BuildFastTable(TScriptObject* o);
// Rebuilds the tables of every loaded object (an opcode handler was registered).
void RebuildAllFastTables();
// The VM wrote `n` bytes of code at `address`: entries whose instructions read them are
// worked out again.
void CodeBytesWritten(const u8* address, size_t n);

}  // namespace quenor
