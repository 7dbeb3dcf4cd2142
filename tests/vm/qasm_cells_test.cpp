// The assembler writes only instructions of the opcode map, and the disassembler lists a word
// that is none as data and goes on with the next one, as execution does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qasm/qasm.h"
#include "vm/opcodes.h"

namespace quenor {
namespace {

TEST(QasmCells, OnlyCellsOfTheOpcodeMapAssemble) {
  struct Row {
    const char* line;
    int opcode;  // the word written, -1 when the line is refused
  };
  const Row rows[] = {
      {"mul.f", 0x101},          {"mod.f", -1},          {"mod.i", 0x110},        {"add.s", 0x11A},
      {"sub.s", -1},             {"shl.f", -1},          {"eq.sa", 0x15D},        {"lt.ia", -1},
      {"or.i", 0x188},           {"or.f", -1},           {"st.set.sa @a", 0x1B5}, {"st.or.i @a", 0x200},
      {"st.or.f @a", -1},        {"st.add.s @a", 0x1D2}, {"st.mul.s @a", -1},     {"st.or.i.d @a", 0x260},
      {"st.or.f.d @a", -1},      {"st.set.s @a[1]", 0x272}, {"st.set.ia @a[1]", -1}, {"st.or.i @a[1]", 0x2C0},
      {"st.or.f @a[1]", -1},     {"st.add.s.d @a[2]", 0x2F2}, {"st.div.f.d @a[1]", 0x2E1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    qasm::AsmResult a = qasm::Assemble(std::string("main:\n ") + r.line + "\n");
    if (r.opcode < 0) {
      EXPECT_FALSE(a.ok);
      EXPECT_NE(a.error.find("line 2: no such"), std::string::npos) << a.error;
      continue;
    }
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_GE(a.bytes.size(), 34u);
    EXPECT_EQ(a.bytes[32] | a.bytes[33] << 8, r.opcode);
    EXPECT_TRUE(IsDefinedOpcode(static_cast<u16>(r.opcode)));
  }
  // A raw word is still written as it stands (tests of undefined code need it).
  qasm::AsmResult raw = qasm::Assemble("main:\n op 0x208\n");
  ASSERT_TRUE(raw.ok) << raw.error;
  EXPECT_EQ(raw.bytes[32] | raw.bytes[33] << 8, 0x208);
}

TEST(QasmCells, TheListingShowsUndefinedWordsAsDataAndGoesOn) {
  qasm::AsmResult a = qasm::Assemble("main:\n op 0x208\n push.i 5\n op 0x2C8\n op 0x111\n st.set.i.d @x\n ret\n");
  ASSERT_TRUE(a.ok) << a.error;
  const std::vector<u8> code(a.bytes.begin() + 32, a.bytes.end());
  const std::string listing = qasm::DisassembleCode(code.data(), code.size());
  EXPECT_EQ(listing.substr(0, listing.find("st.set")),
            "000000: .word 0x0208\n"
            "000002: push.i 5\n"
            "000008: .word 0x02C8\n"
            "00000A: .word 0x0111\n"
            "00000C: ");
  EXPECT_NE(listing.find("\n000016: ret\n"), std::string::npos) << listing;
}

TEST(QasmCells, InstructionLengthsFollowTheLayouts) {
  struct Row {
    const char* source;
    size_t length;  // of the first instruction; 0 when it does not fit or is malformed
  };
  const Row rows[] = {
      {"ret", 2},
      {"push.i 1", 6},
      {"op 0x208", 2},                    // not an instruction: execution goes on with the next word
      {"load.i @a", 10},
      {"call f 0", 12},
      {"sys wait 1", 8},
      {"push.s \"ab\"", 7},               // length 3 with the NUL
      {"args i f s", 7},
      {"switch a b c\na:\nb:\nc:", 16},
      {".word 0x801\n.word 0xFFFF", 0},   // negative literal length
      {".word 0x850\n.word 0", 0},        // switch without entries
      {".word 0x800\n.byte 1", 0},        // operand past the end
      {".word 0x840\n.word 3\n.byte 65", 0},  // text past the end
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    qasm::AsmResult a = qasm::Assemble(std::string("main:\n") + r.source + "\n");
    ASSERT_TRUE(a.ok) << a.error;
    const u8* code = a.bytes.data() + 32;
    EXPECT_EQ(InstructionLength(code, a.bytes.data() + a.bytes.size()), r.length);
  }
}

}  // namespace
}  // namespace quenor
