// The script-object assembler and disassembler: a small text syntax to ".qno" bytes and back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// Source syntax, one statement per line, ";" starts a comment, "label:" defines a label:
//   .signature plain | scrambled | "raw text"    .entry LABEL | -1 | =OFFSET    .lines N
//   .func NAME|0xKEY LABEL|=OFFSET   (NAME gets the "$name@GLOBAL" rule)
//   .fcount N  .codesize N  (header overrides)   .tail bytes... (after the code)
//   .byte/.word/.dword N...   .bytes "text"   (raw code bytes)
//   push.i N   push.f 1.5   push.fbits 0xBITS   push.s "text" [len=N]   push.s.raw "text"
//   load.T VAR [pre++|pre--|post++|post--] [neg|lnot|not] [hint=N] [hash=N] [flags=N] [upd=N]
//   st.OP.T[.d] VAR ...        OP: set mul div mod add sub shl shr and xor or
//   VAR: @name #name %name (with an optional @GROUP), _SLOT for locals; VAR[n] is an
//   element access with n indices (T then the element type i, f or s)
//   T: i f s ia fa sa.  Operators: mul div mod add sub shr shl le lt ge gt eq ne xor land lor
//   and or, with .T (default i); lnot lnot.f not neg.i neg.f nop.a8 nop.a9; op 0xNNN (any word)
//   call[.d] NAME|0xKEY ARGC [cache=N]   sys[.d] NAME|0xKEY ARGC   ret  pop  f2i  i2f
//   jmp jt jf case.subject case.eq case.gt case.lt case.le case.ge on.decide on.cancel on.extra
//   on.all target exit  LABEL|=REL32      switch LABEL...      target.take  handlers.clear
//   args T... [n=N]   locals T... [n=N]   line N   text "..."   cmd "..."   show
// Strings are UTF-8 in the source and CP932 in the object; \xNN bytes pass unchanged.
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
