// The script-object assembler and disassembler: a small text syntax to ".qno" bytes and back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor::qasm {

struct AsmResult {
  bool ok = false;
  std::string error;    // "line N: reason" on failure
  std::vector<u8> bytes;  // the whole object file
};

// Assembles one object. `key` is the 1,024-byte scrambling stream for ".signature scrambled"
// (null: the engine's GetScrambleKey()).
AsmResult Assemble(std::string_view source, const u8* key = nullptr);

// Disassembles code bytes (offsets from 0), one instruction per line "OFFSET: text".
std::string DisassembleCode(const u8* code, size_t size);
// Disassembles a whole object file (header, function table, code). Scrambled code is
// unscrambled with `key` (null: the engine's key).
std::string DisassembleObject(const u8* data, size_t size, const u8* key = nullptr);

// Function key of a name with the group rule ("init" -> CRC-32 of "$init@GLOBAL").
u32 FunctionKey(std::string_view name);

}  // namespace quenor::qasm
