// A disassembly listing assembles again to the same object: the demo's scripts and a table of
// awkward code (texts that are not CP932, jumps into operands, cut operands, tail bytes,
// scrambled code); texts show as text where their bytes are CP932 characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qasm/qasm.h"

namespace quenor {
namespace {

// Checks the disassembler against the assembler: source is assembled, the object listed, the
// listing assembled again, and both objects must match byte for byte. RoundTrip does that and
// hands the listing back, so that the tests can also look for text in it. One test feeds it the
// demo scripts read from the source tree, the other a table of small programs, each with a
// fragment that its listing must show.
std::string Listing(const std::vector<u8>& object) { return qasm::DisassembleObject(object.data(), object.size()); }

// Assembles `source`, lists it, assembles the listing: the same bytes, and the listing.
std::string RoundTrip(const std::string& source) {
  const qasm::AsmResult first = qasm::Assemble(source);
  // EXPECT rather than ASSERT, here and below: a fatal assertion returns without a value, so it
  // cannot stand in a function that returns a string.
  EXPECT_TRUE(first.ok) << first.error;
  const std::string listing = Listing(first.bytes);
  const qasm::AsmResult again = qasm::Assemble(listing);
  EXPECT_TRUE(again.ok) << again.error << "\n" << listing;
  EXPECT_EQ(again.bytes, first.bytes) << listing;
  return listing;
}

TEST(QasmListing, TheDemoScriptsAssembleAgainFromTheirListings) {
  const std::filesystem::path dir = std::filesystem::path(QUENOR_SOURCE_DIR) / "demo" / "scenario";
  int objects = 0;
  for (const char* name : {"start.qasm", "days.qasm", "mahjong.qasm", "movie.qasm"}) {
    SCOPED_TRACE(name);
    // Binary mode keeps the script's bytes as they are on disk, line ends included.
    std::ifstream f(dir / name, std::ios::binary);
    ASSERT_TRUE(f) << name;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string listing = RoundTrip(ss.str());
    if (std::string(name) == "start.qasm") {
      // Japanese texts read as they were written.
      EXPECT_NE(listing.find("push.s \"ＭＳ ゴシック\""), std::string::npos) << listing;
      EXPECT_NE(listing.find("text \"アキ「ようこそ、クエノールのデモへ。"), std::string::npos) << listing;
      // No escape at all may appear in this listing: a single one would mean that some byte of a
      // text was not shown as a character.
      EXPECT_EQ(listing.find("\\x"), std::string::npos) << listing;
    }
    ++objects;
  }
  EXPECT_EQ(objects, 4);
}

TEST(QasmListing, AwkwardCodeAssemblesAgainToTheSameBytes) {
  // The fragment is what the disassembler writes, which may differ from the source: a newline
  // comes back as \x0A, @a as @v, and labels as byte offsets. In the switch row the targets are
  // 00000C and 00000E, two bytes apart because one ret lies between them. The cut word 0x800
  // followed by 1 and 2 shows as .byte 0 8 1 2, low byte first.
  struct Case {
    const char* what;
    const char* source;
    const char* shown;  // a line of the listing
  } cases[] = {
      {"a text without its closing NUL", "main:\n .word 0x840\n .word 2\n .bytes \"ab\"\n ret\n", ".bytes \"ab\""},
      {"an empty command", "main:\n .word 0x842\n .word 0\n ret\n", ".word 0"},
      {"bytes that are no CP932 character", "main:\n push.s \"\\x81\\x20\\xFF\\x80\"\n ret\n",
       "push.s \"\\x81 \\xFF\\x80\""},
      {"quotes, backslashes, control bytes", "main:\n cmd \"a\\\"b\\\\c\\n\"\n ret\n", "cmd \"a\\\"b\\\\c\\x0A\""},
      {"a trail byte 0x5C and half-width kana", "main:\n push.s.raw \"ソｱ\"\n ret\n", "push.s.raw \"ソｱ\""},
      {"a jump into an operand", "main:\n jmp =-3\n push.i 7\n jt main\n ret\n", "jmp =-3"},
      {"a jump past the end", "main:\n jf =100\n ret\n", "jf =100"},
      {"a switch", "main:\n switch a b\na:\n ret\nb:\n ret\n", "switch 00000C 00000E"},
      {"operands cut by the end", "main:\n ret\n .word 0x800\n .byte 1 2\n", ".byte 0 8 1 2"},
      {"an odd last byte", "main:\n ret\n .byte 9\n", ".byte 9"},
      {"a word that is no instruction", "main:\n op 0x208\n ret\n", ".word 0x0208"},
      {"variables of every scope", "main:\n load.i #e\n load.s %t\n load.f _2\n st.add.i.d @g\n ret\n", "load.f _2"},
      {"elements and updates", "main:\n load.s @a[2] post++\n st.set.s.d %b[1]\n load.ia @c neg\n ret\n", "load.s @v[2]"},
      {"calls and system calls", ".func f main\nmain:\n call.d f 2 cache=5\n sys wait 1\n sys 0x12345678 -1\n ret\n",
       "sys 0x12345678 -1"},
      {"floats, args, locals, lines", "main:\n args i s ia\n locals f\n line 700\n push.f 1.5\n push.fbits 0x7FC00001\n ret\n",
       "args i s ia"},
      {"a header by raw values and a tail", ".entry =-1\n.lines 9\n.func 0x11 =0\nx:\n ret\n.tail 1 2 3\n", ".tail 1 2 3"},
      {"scrambled code", ".signature scrambled\n.entry main\nmain:\n push.s \"日目\"\n ret\n", "push.s \"日目\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listing = RoundTrip(c.source);
    EXPECT_NE(listing.find(c.shown), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace quenor
