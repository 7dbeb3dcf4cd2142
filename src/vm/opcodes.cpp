// The opcode map: defined cells of the operator and store ranges, the control opcodes, operand
// layouts and instruction lengths.
#include "vm/opcodes.h"

#include <cstring>

namespace quenor {
namespace {

// Static storage starts zeroed, and zero is kUndefined, the first enumerator, so an untouched
// entry means that no handler declared a layout. Putting another enumerator first would break
// this.
TOperandLayout g_declared[kOpcodeLimit];  // layouts declared by registered handlers

// Copies the bytes because operands can sit at odd addresses, for example after a string literal
// with an odd byte count.
i16 S16(const u8* p) {
  i16 v;
  std::memcpy(&v, p, 2);
  return v;
}

// Store opcode -> (operation, type) when it lies in a store range; false otherwise.
bool DecodeStore(u16 op, bool* element, int* operation, int* type) {
  int rel;
  // Each store range spans 0xC0 opcodes: two halves of 0x60, each with rows of eight type columns.
  if (op >= 0x1B0 && op < 0x270) {
    *element = false;
    rel = op - 0x1B0;
  } else if (op >= 0x270 && op < 0x330) {
    *element = true;
    rel = op - 0x270;
  } else {
    return false;
  }
  // Folds the upper half onto the lower, so both decode to the same cell. For example, 0x231 gives
  // rel 0x81, then 0x21: operation 4 (add), type 1.
  if (rel >= 0x60) rel -= 0x60;
  *operation = rel >> 3;
  *type = rel & 7;
  return true;
}

}  // namespace

bool StoreCellDefined(int operation, int type, bool element) {
  // DecodeStore can yield operation 11 (folded rel 0x58 to 0x5F), which has no cell and is turned
  // away here.
  if (operation < 0 || operation > 10 || type < 0) return false;
  if (operation == 0) return element ? type <= 2 : type <= 5;  // assign
  if (operation == 1 || operation == 2 || operation == 5) return type <= 1;  // mul, div, sub
  if (operation == 4) return type <= 2;                                      // add
  return type == 0;  // mod, shifts, and, xor, or
}

bool OperatorCellDefined(u16 op) {
  if (op < 0x100 || op > 0x1A9) return false;
  // From 0x190 up the cells are listed singly; below that they form a grid with one row of eight
  // per operator.
  if (op >= 0x190) {
    switch (op) {
      case 0x190: case 0x191: case 0x198: case 0x1A0: case 0x1A1: case 0x1A8: case 0x1A9: return true;
      default: return false;
    }
  }
  // 0x100 is a multiple of 8, so the low three bits are the column. 0x11A gives group 3, type 2:
  // string add, which is defined.
  const int group = (op - 0x100) >> 3, type = op & 7;
  switch (group) {
    case 0: case 1: case 4: return type <= 1;                       // mul, div, sub
    case 3: case 7: case 8: case 9: case 10: return type <= 2;      // add, le, lt, ge, gt
    case 11: case 12: return type <= 5;                             // eq, ne (arrays by identity)
    case 2: case 5: case 6: case 13: case 14: case 15: case 16: case 17: return type == 0;
    default: return false;
  }
}

TOperandLayout BuiltinOpcodeLayout(u16 op) {
  if (op >= 0x100 && op <= 0x1A9) return OperatorCellDefined(op) ? TOperandLayout::kNone : TOperandLayout::kUndefined;
  bool element;
  int operation, type;
  if (DecodeStore(op, &element, &operation, &type))
    return StoreCellDefined(operation, type, element) ? TOperandLayout::kVariable : TOperandLayout::kUndefined;
  switch (op) {
    case 0x800: case 0x803: return TOperandLayout::kImm32;
    case 0x801: return TOperandLayout::kStringLiteral;
    case 0x802: case 0x837: return TOperandLayout::kVariable;
    case 0x80F: case 0x810: return TOperandLayout::kCall;
    case 0x829: case 0x836: return TOperandLayout::kTypeList;
    case 0x82B: case 0x82F: case 0x83E: case 0x83F: case 0x841: case 0x844: case 0x846: return TOperandLayout::kNone;
    case 0x82C: case 0x82D: case 0x82E: case 0x830: case 0x831: case 0x832: case 0x833: case 0x838: case 0x839:
    case 0x83B: case 0x83C: case 0x83D: case 0x843: case 0x845: case 0x847: return TOperandLayout::kRel32;
    case 0x834: case 0x835: return TOperandLayout::kSyscall;
    case 0x83A: return TOperandLayout::kLine;
    case 0x840: case 0x842: return TOperandLayout::kText;
    case 0x850: return TOperandLayout::kSwitch;
    default: return TOperandLayout::kUndefined;
  }
}

TOperandLayout OpcodeLayout(u16 op) {
  if (op >= kOpcodeLimit) return TOperandLayout::kUndefined;
  // A declared layout wins even over a built-in one; kUndefined falls through to the built-in map.
  if (g_declared[op] != TOperandLayout::kUndefined) return g_declared[op];
  return BuiltinOpcodeLayout(op);
}

bool IsDefinedOpcode(u16 op) { return OpcodeLayout(op) != TOperandLayout::kUndefined; }

void SetOpcodeLayout(u16 op, TOperandLayout layout) {
  // An opcode at or past the limit is ignored silently, which keeps the write inside the table.
  if (op < kOpcodeLimit) g_declared[op] = layout;
}

size_t InstructionLength(const u8* p, const u8* end) {
  if (!p || end < p || end - p < 2) return 0;
  // Counts only the bytes after the opcode word; the check above keeps this from wrapping below
  // zero.
  const size_t avail = static_cast<size_t>(end - p) - 2;
  u16 op;
  std::memcpy(&op, p, 2);
  const u8* q = p + 2;
  size_t n = 0;
  switch (OpcodeLayout(op)) {
    case TOperandLayout::kUndefined:
    case TOperandLayout::kNone: n = 0; break;
    case TOperandLayout::kImm32:
    case TOperandLayout::kRel32: n = 4; break;
    case TOperandLayout::kVariable: n = 8; break;
    case TOperandLayout::kCall: n = 10; break;
    case TOperandLayout::kSyscall: n = 6; break;
    case TOperandLayout::kLine: n = 2; break;
    case TOperandLayout::kStringLiteral:
    case TOperandLayout::kTypeList:
      // The count must be readable and not negative before the cast, since a negative value would
      // become a huge size_t.
      if (avail < 2 || S16(q) < 0) return 0;
      n = 2 + static_cast<size_t>(S16(q));
      break;
    case TOperandLayout::kText: {
      if (avail < 2) return 0;
      // This length is unsigned, so values from 0x8000 up are valid and need no sign check.
      u16 len;
      std::memcpy(&len, q, 2);
      n = 2 + static_cast<size_t>(len);
      break;
    }
    case TOperandLayout::kSwitch:
      if (avail < 2 || S16(q) < 1) return 0;
      // Three entries take 2 + 12 = 14 operand bytes, making the instruction 16 bytes long.
      n = 2 + 4 * static_cast<size_t>(S16(q));
      break;
    case TOperandLayout::kOpaque: return 0;
  }
  // An exact fit is accepted. With n = 14, avail 14 returns 16, while avail 13 returns 0.
  return n <= avail ? n + 2 : 0;
}

}  // namespace quenor
