// The opcode map: which 16-bit opcodes are instructions and how their operands are laid out,
// shared by the interpreter, the code verifier, the assembler and the disassembler.
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace quenor {

// Opcodes are read as u16 words; only words below this bound can be instructions.
constexpr u16 kOpcodeLimit = 0x900;

enum class TOperandLayout : u8 {
  kUndefined,      // not an instruction: reported, and execution goes on with the next word
  kNone,           // no operands
  kImm32,          // one 32-bit immediate (push int, push float bits)
  kRel32,          // a jump offset relative to the address after it
  kVariable,       // flags s16, name hash u32, slot hint s16
  kStringLiteral,  // length s16 (>= 0), then that many bytes
  kText,           // length u16, then that many bytes (message text, text commands)
  kCall,           // function key u32, call cache u32, argc s16
  kSyscall,        // key u32, argc s16
  kTypeList,       // n s16 (>= 0), then n type bytes (argument check, locals)
  kLine,           // line s16
  kSwitch,         // n s16 (>= 1), then n rel32 entries
  kOpaque,         // an instruction whose operands only its handler knows
};

// The layout of an opcode: the built-in map, or what a registered handler declared.
TOperandLayout OpcodeLayout(u16 opcode);
// True for every opcode of the built-in map (store, operator and control cells that the map
// leaves out are not instructions), and for opcodes given a layout by a registered handler.
bool IsDefinedOpcode(u16 opcode);
// The built-in map alone.
TOperandLayout BuiltinOpcodeLayout(u16 opcode);
// Declares the layout of an opcode handled by a registered handler (kUndefined restores the
// built-in entry).
void SetOpcodeLayout(u16 opcode, TOperandLayout layout);

// Length in bytes of the instruction at `p` (its opcode word included) when the whole
// instruction lies before `end` and its counts are well formed; 0 otherwise. An undefined
// opcode is 2 bytes (execution goes on with the next word); kOpaque gives 0.
size_t InstructionLength(const u8* p, const u8* end);

// Store cells: the operation (0 assign .. 10 or) and type of a store opcode, and whether the
// cell exists. Element stores take only the int, float and string columns.
bool StoreCellDefined(int operation, int type, bool element);
// Operator cells 0x100-0x1A9.
bool OperatorCellDefined(u16 opcode);

}  // namespace quenor
