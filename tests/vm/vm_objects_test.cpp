// Script objects: the hex goldens, the assembler against them, scrambling, names, loading and
// reloading from files, function lookup, object calls and gotos, and refused files.
#include <fstream>
#include <sstream>
#include <cstring>

#include "arcpack.h"
#include "files/archive.h"
#include "vm_fixture.h"

namespace quenor::vmtest {
namespace {

// Parses a text fixture of two-digit hex bytes. Everything from a semicolon on is dropped; a line
// without one is kept whole, because find then gives npos and substr takes the full length. A file
// that cannot be opened gives an empty vector, and a word that does not start as a hex number
// makes std::stoul throw.
std::vector<u8> ReadHex(const std::string& name) {
  std::ifstream f(std::string(QUENOR_FIXTURES) + "/vm/" + name);
  std::vector<u8> out;
  std::string line;
  while (std::getline(f, line)) {
    line = line.substr(0, line.find(';'));
    std::istringstream s(line);
    std::string byte;
    while (s >> byte) out.push_back(static_cast<u8>(std::stoul(byte, nullptr, 16)));
  }
  return out;
}

// Worked through, main pushes 3 and 2, and sum adds them to 5. The jump skips the push of 999, the
// switch on 1 picks c1, and 5 + 10 leaves 15 in @r.
const char* kSumSource = R"(
.entry main
.lines 5
.func sum sum
main:
  line 1
  push.i 3
  push.i 2
  call sum 2
  st.set.i.d @r
  ret
sum:
  args i i
  load.i _-2
  load.i _-3
  add.i
  jmp done
  push.i 999
done:
  push.i 1
  switch c0 c1
c0:
  push.i 100
  jmp end
c1:
  push.i 10
end:
  add.i
  ret
)";

class ObjectTest : public VmTest {
 protected:
  // Replaces a whole file in the test folder. Binary mode keeps 0x0A bytes from being translated,
  // and the stream closes on return, so a fetch that follows reads the complete file.
  void WriteFile(const std::string& name, const std::vector<u8>& bytes) {
    std::ofstream f(root_ / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Moves the file's time back by `seconds` so that it differs from the time of the load.
  void Touch(const std::string& name, int seconds) {
    auto p = root_ / name;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::seconds(seconds));
  }
  // Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed
  // assembly the test goes on with whatever bytes the result holds.
  std::vector<u8> Asm(const std::string& src) {
    qasm::AsmResult r = qasm::Assemble(src);
    EXPECT_TRUE(r.ok) << r.error;
    return r.bytes;
  }
  // The sets are reset before the base folder changes, so sets opened by an earlier test do not
  // answer lookups meant for root_. Call it before the first FetchObject of a test.
  void UseFolder() {
    ResetArchiveSetsForTests();
    SetArchiveBaseDir(root_.string().c_str());
  }
  void TearDown() override {
    ResetArchiveSetsForTests();
    VmTest::TearDown();
  }
};

TEST_F(ObjectTest, HexGoldensLoadAndRunAndMatchTheAssembler) {
  std::vector<u8> plain = ReadHex("plain_sum.hex");
  std::vector<u8> scrambled = ReadHex("scrambled_sum.hex");
  // The layout is 32 header bytes, 8 for the one function entry and 120 of code, so code starts at
  // byte 40. The assertion also keeps the memcmp below inside the vector.
  ASSERT_EQ(plain.size(), 32u + 8u + 120u);
  EXPECT_EQ(Asm(kSumSource), plain);
  std::string src = kSumSource;
  src.insert(0, ".signature scrambled\n");
  EXPECT_EQ(Asm(src), scrambled);
  for (const std::vector<u8>* image : {&plain, &scrambled}) {
    std::string error;
    TScriptObject* o = LoadObjectFromMemory("sum", image->data(), image->size(), 0, &error);
    ASSERT_NE(o, nullptr) << error;
    EXPECT_EQ(std::memcmp(o->code, plain.data() + 40, 120), 0);  // descrambled in memory
    StartMain(o);
    ASSERT_EQ(RunTicks(), kRunNothingLeft);
    EXPECT_EQ(GetVariableIntByName("@r"), 15);
    // Both images store 15 under the same name. Without the reset, the value left by the first
    // would let the second pass even if it never stored anything.
    ReleaseQuenor();
    ResetGlobalVariables();
  }
  std::vector<u8> bad = ReadHex("bad_function_offset.hex");
  std::string error;
  EXPECT_EQ(LoadObjectFromMemory("bad", bad.data(), bad.size(), 0, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// The code is one two-byte ret and 749 two-byte words, 1,500 bytes, so it runs past the first 1024
// and the key has to start again. No function is declared, so code follows the 32-byte header
// directly.
TEST_F(ObjectTest, ScrambleKeyCoversLongCodeInBlocksOf1024) {
  std::string src = ".entry main\nmain:\n ret\n";
  for (int i = 0; i < 749; ++i) src += " .word " + std::to_string(0x1234 + i) + "\n";  // 1,500 bytes in all
  std::vector<u8> plain = Asm(src);
  std::vector<u8> scr = Asm(".signature scrambled\n" + src);
  ASSERT_EQ(plain.size(), 32u + 1500u);
  const u8* k = GetScrambleKey();
  for (size_t i = 0; i < 1500; ++i) ASSERT_EQ(scr[32 + i], plain[32 + i] ^ k[i % 1024]) << i;
  // Two positions worked out by hand: byte 1024 is back at key byte 0, and byte 1499 uses 1499 -
  // 1024 = 475.
  EXPECT_EQ(scr[32 + 1024], plain[32 + 1024] ^ k[0]);
  EXPECT_EQ(scr[32 + 1499], plain[32 + 1499] ^ k[475]);
  std::string error;
  TScriptObject* o = LoadObjectFromMemory("long", scr.data(), scr.size(), 0, &error);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::memcmp(o->code, plain.data() + 32, 1500), 0);
}

TEST_F(ObjectTest, MalformedHeadersAreRefused) {
  std::string body = "main:\n ret\n";
  // cut is the number of bytes taken off the end of the assembled image; 0 leaves it whole. The
  // body is a single two-byte ret, so offsets 2 and 4 already lie outside the code. The function
  // count 0x20000000 times 8 bytes per entry is exactly 2^32, which a 32-bit size calculation
  // would wrap to 0. Cutting 3 from 34 bytes leaves 31, less than a header.
  struct B { std::string src; size_t cut; };
  const B cases[] = {
      {".signature \"QuenorObjV1.001\"\n" + body, 0},
      {".codesize 500\n" + body, 0},
      {".entry =4\n" + body, 0},
      {".entry =-2\n" + body, 0},
      {".fcount 0x20000000\n" + body, 0},
      {".func f =2\n" + body, 0},
      {".entry main\n" + body, 3},  // cut short
  };
  for (const B& c : cases) {
    SCOPED_TRACE(c.src);
    std::vector<u8> b = Asm(c.src);
    if (c.cut) b.resize(b.size() - c.cut);
    TParsedObject p;
    std::string error;
    EXPECT_FALSE(ParseScriptObject(b.data(), b.size(), &p, &error));
  }
  std::vector<u8> ok = Asm(".entry main\n.func f main\n" + body + ".tail 1 2 3\n");  // trailing bytes are ignored
  TParsedObject p;
  EXPECT_TRUE(ParseScriptObject(ok.data(), ok.size(), &p, nullptr));
  EXPECT_EQ(p.entry_offset, 0);
}

TEST_F(ObjectTest, NameNormalisation) {
  // The folder and the last extension go, the rest is folded to upper case and .QNO is added. In
  // the double-byte case a bytewise scan would take trail byte 0x5C for a backslash and cut the
  // name there, and would turn trail byte 0x62 into 0x42, another character.
  struct N { const char* in; const char* out; };
  const N cases[] = {
      {"start", "START.QNO"},
      {"scene\\Start.qsn", "START.QNO"},
      {"a/b/c.d.e", "C.D.QNO"},
      {"\x95\x5C\x83\x62x", "\x95\x5C\x83\x62X.QNO"},  // trail bytes 0x5C and 0x62 kept as they are
      {"\x82\x93\x82\x81", "\x82\x72\x82\x60.QNO"},  // full-width letters fold as everywhere else
  };
  for (const N& c : cases) {
    std::string out;
    EXPECT_TRUE(NormalizeObjectName(c.in, &out));
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out;
  // A name that is too long is refused, yet the output still receives its first 127 bytes.
  EXPECT_FALSE(NormalizeObjectName(std::string(200, 'a').c_str(), &out));
  EXPECT_EQ(out.size(), 127u);
}

TEST_F(ObjectTest, FetchFromFilesReloadsWhenTheFileChanges) {
  UseFolder();
  WriteFile("Start.qno", Asm(".entry main\nmain:\n push.i 1\n st.set.i.d @v\n ret\n"));
  // The request differs from the file on disk in folder, extension and letter case and still finds
  // it.
  TScriptObject* a = FetchObject("scene\\start.qsn");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "START.QNO");
  EXPECT_EQ(FetchObject("START"), a);
  // A thread still runs in the old code when the file is rebuilt.
  TScriptThread* t = StartMain(a);
  // StartMain runs no instruction yet, so the thread waits at the entry. The entry is offset 0,
  // which makes this pointer the start of the first code block too; the comparison with a->code
  // below therefore proves that a new block was made.
  const u8* old_ip = t->frames[0].ip;
  WriteFile("Start.qno", Asm(".entry main\nmain:\n push.i 2\n st.set.i.d @v\n ret\n"));
  Touch("Start.qno", 1000);
  TScriptObject* b = FetchObject("start");
  EXPECT_EQ(b, a);  // reloaded in place
  EXPECT_NE(a->code, old_ip);
  EXPECT_EQ(FindObjectByCode(old_ip), a);  // the superseded code is still known
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@v"), 1);  // the old code finished safely
  StartMain(b);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@v"), 2);
}

// Objects inside archives: a name missing from every set opens the scenario sets ("scenario",
// then "scenario9" down to "scenario1") and asks again; an archive entry has no file time, so
// it is never reloaded, even when the archive is rebuilt with other code for it.
TEST_F(ObjectTest, ObjectsFromArchivesOpenTheScenarioSetsAndNeverReload) {
  UseFolder();
  // Builds a script that stores its own number in @v, so the value read after a run tells which
  // build of the object was executed.
  auto object = [&](int value) {
    const std::vector<u8> b = Asm(".entry main\nmain:\n push.i " + std::to_string(value) + "\n st.set.i.d @v\n ret\n");
    return std::string(b.begin(), b.end());
  };
  auto pack = [&](const char* file, int version, const std::vector<arcpack::PackFile>& files) {
    std::string bytes, error;
    ASSERT_TRUE(arcpack::BuildArchive(version, files, &bytes, &error)) << error;
    std::ofstream f(root_ / file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  // Returns a value, so the tick check is an EXPECT. It starts a fresh thread at the object's
  // entry and runs it to the end before reading @v.
  auto run = [&](TScriptObject* o) {
    StartMain(o);
    EXPECT_EQ(RunTicks(), kRunNothingLeft);
    return GetVariableIntByName("@v");
  };
  pack("scenario.arc", 3, {{"a.qno", object(1)}});
  pack("scenario3.arc", 1, {{"c.qno", object(3)}});
  TScriptObject* a = FetchObject("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->file_stamp, 0u);
  EXPECT_EQ(run(a), 1);
  TScriptObject* c = FetchObject("c");  // found in a numbered set
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 3);

  // The set is rebuilt with a new "a" and a new "b": "b" is missing, so the sets open again.
  pack("scenario.arc", 3, {{"a.qno", object(10)}, {"b.qno", object(2)}});
  TScriptObject* b = FetchObject("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(run(b), 2);
  const u8* code = a->code;
  // The archive now holds an "a" that would store 10. The loaded object is handed back with the
  // same code pointer, and running it still gives 1.
  EXPECT_EQ(FetchObject("a"), a);
  EXPECT_EQ(a->code, code);  // not reloaded
  EXPECT_EQ(run(a), 1);
  EXPECT_TRUE(host_.retry_boxes.empty());
}

TEST_F(ObjectTest, MissingOrDamagedFilesShowTheRetryBox) {
  UseFolder();
  WriteFile("broken.qno", {'x', 'y'});
  // With this answer the fetch gives up after one box, so two failed names make exactly two boxes.
  host_.retry_answer = -1;
  EXPECT_EQ(FetchObject("broken"), nullptr);
  EXPECT_EQ(FetchObject("absent"), nullptr);
  ASSERT_EQ(host_.retry_boxes.size(), 2u);
  EXPECT_EQ(Cp932ToUtf8(host_.retry_boxes[0]), "QuenorObj : ファイル [broken] の読み込みで失敗しました");
  // Neither failure leaves a half-loaded object in the list.
  EXPECT_EQ(GetObjectList(), nullptr);
}

TEST_F(ObjectTest, CallCacheFollowsAReload) {
  UseFolder();
  WriteFile("lib.qno", Asm(".func val val\nval:\n push.i 1\n ret\n"));
  // M names val before any object defines it. The call is resolved when it runs, by which time lib
  // has been fetched.
  TScriptObject* m = Load("M", ".entry main\nmain:\n call val 0\n st.set.i.d @v\n ret\n");
  FetchObject("lib");
  StartMain(m);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@v"), 1);
  // val starts at offset 0 in both builds, so the offset alone cannot tell them apart. A call
  // still using the old code would return 1 instead of 2.
  WriteFile("lib.qno", Asm(".func val val\nval:\n push.i 0\n pop\n push.i 2\n ret\n"));
  Touch("lib.qno", 2000);
  FetchObject("lib");
  StartMain(m);  // the same instruction, its cache now names a superseded generation
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@v"), 2);
}

// f exists in all three objects and g in B alone. A gets its own 1 although B and C are newer, C
// gets its own 3, and g is found in B as 5. With no calling object, the newest, C, supplies f.
TEST_F(ObjectTest, LookupPrefersTheCallingObjectThenTheNewest) {
  TScriptObject* a = Load("A", ".entry main\n.func f fa\nmain:\n call f 0\n st.set.i.d @a\n ret\nfa:\n push.i 1\n ret\n");
  Load("B", ".func f fb\n.func g gb\nfb:\n push.i 2\n ret\ngb:\n push.i 5\n ret\n");
  Load("C", ".func f fc\n.entry main\nmain:\n call f 0\n st.set.i.d @c\n call g 0\n st.set.i.d @g\n ret\nfc:\n push.i 3\n ret\n");
  StartMain(a);
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@a"), 1);
  StartMain(FindObjectByName("C.QNO"));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@c"), 3);
  EXPECT_EQ(GetVariableIntByName("@g"), 5);
  TScriptObject* c = FindObjectByName("C.QNO");
  EXPECT_EQ(LookupScriptFunction(qasm::FunctionKey("f"), nullptr), c->code + c->functions[0].offset);
}

TEST_F(ObjectTest, MissingFunctionIsReportedUntilARetryFindsIt) {
  // The third Retry comes after the function has appeared: the call then goes on normally.
  TScriptErrorHooks err{};
  err.show_retry_error_box = [](std::string_view text) {
    g_reports.emplace_back(Cp932ToUtf8(text));
    if (g_reports.size() == 3) {
      qasm::AsmResult r = qasm::Assemble(".func nothing body\nbody:\n push.i 9\n ret\n");
      std::string error;
      // The object's name plays no part in the call: it is found through the function name in its
      // table.
      LoadObjectFromMemory("LATE", r.bytes.data(), r.bytes.size(), 0, &error);
    }
    return true;
  };
  SetScriptErrorHooks(err);
  ASSERT_EQ(RunBody(" push.i 4\n call nothing 0\n st.set.i.d @v\n"), kRunNothingLeft);
  EXPECT_EQ(CountReports("がメモリ上に発見できませんでした。"), 3);
  EXPECT_EQ(GetVariableIntByName("@v"), 9);
  EXPECT_EQ(GetScriptErrorMode(), 0);
}

// EXPECT_EXIT runs the block in a child process, so the hooks set inside it do not reach the tests
// that follow.
TEST_F(ObjectTest, MissingFunctionEndsTheProcessOnCancel) {
  EXPECT_EXIT(
      {
        TScriptErrorHooks err{};
        err.show_retry_error_box = [](std::string_view) { return false; };
        err.abort_cleanup = [] {};
        SetScriptErrorHooks(err);
        RunBody(" call nothing 0\n");
      },
      testing::ExitedWithCode(255), "");
}

TEST_F(ObjectTest, ObjectCallsAndGotos) {
  UseFolder();
  WriteFile("callee.qno", Asm(".entry main\n.func other other\nmain:\n load.i _-1\n ret\nother:\n load.i _-2\n ret\n"));
  WriteFile("noentry.qno", Asm(".func x x\nx:\n ret\n"));
  WriteFile("target.qno", Asm(".entry main\nmain:\n load.i _-1\n st.set.i.d @gcount\n load.i _-2\n st.set.i.d @garg\n ret\n"));
  // In the called code _-1 is the argument count and _-2 the last argument. The object name, and
  // the function name where one is given, are taken off first: 7, 8 and "callee" give a count of
  // 2, while 42 is what other sees. The name "$other@GLOBAL" reaches the function declared as
  // plain other.
  const char* prog = R"(
.entry main
main:
  push.i 7
  push.i 8
  push.s "callee"
  sys object_call 3
  st.set.i.d @count
  push.i 42
  push.s "$other@GLOBAL"
  push.s "callee"
  sys object_call_funcname 3
  st.set.i.d @arg
  push.s "noentry"
  sys object_call 1
  st.set.i.d @none
  push.i 9
  push.s "target"
  sys object_goto 2
  push.i 1
  st.set.i.d @after
  ret
)";
  StartMain(Load("CALLER", prog));
  ASSERT_EQ(RunTicks(), kRunNothingLeft);
  EXPECT_EQ(GetVariableIntByName("@count"), 2);  // three arguments: the callee sees two
  EXPECT_EQ(GetVariableIntByName("@arg"), 42);
  EXPECT_EQ(CountReports("実行関数が設定されていません。"), 1) << (g_reports.empty() ? "" : g_reports[0]);
  EXPECT_EQ(GetVariableIntByName("@gcount"), 1);
  EXPECT_EQ(GetVariableIntByName("@garg"), 9);
  // The store to @after sits behind the goto, so the variable still reads as 0.
  EXPECT_EQ(GetVariableIntByName("@after"), 0);  // the goto never comes back
}

}  // namespace
}  // namespace quenor::vmtest
