// Damaged and crafted save files: one case per check of the load, and the file cut at every
// field boundary. Each is refused before the runtime is touched (the running game's variables,
// frames, stack, log and snapshot stay as they were); the cases that look odd but are sound
// (an odd instruction offset, a negative button handler, a full log whose oldest entry is cut,
// a 0x5C trail byte in an object name) load.
#include "save_test_util.h"
#include "shell/save_internal.h"

namespace quenor::savetest {
namespace {

// Builds a sound save image by hand, damages it in one way at a time and checks that the load
// refuses it while the running game stays as it was; odd but sound images must load. The script
// runs up to its wait, which gives the tests live state and a snapshot, and the hand-made save
// describes a frame standing at that script's save point. Damage is done either to the description
// before it is laid out or to the finished bytes. Loading has two stages, a check that keeps the
// image and a read into a reset runtime, and the last test runs them one by one.
constexpr const char* kGame = R"(
.entry main
.lines 8
main:
  line 2
  push.s "xy"
  st.set.s.d @live
  sys.d save_enable 0
  sys.d save_point_enable 0
  push.s "T"
  sys.d save_point 1
  push.i 100000
  sys.d wait 1
  ret
)";

// Gives the offset of the first save_point call in the code, or 0 when there is none. Offset 0 is
// not a save point in kGame, and one of the refused cases relies on that.
u32 FindSavePoint(const TScriptObject* o) {
  // Steps by single bytes because instructions are not aligned. The bound keeps the six bytes
  // compared, and two more after them, inside the code.
  for (u32 i = 0; i + 8 <= o->code_size; ++i)
    if (o->code[i] == 0x35 && o->code[i + 1] == 0x08 && Get32(std::vector<u8>(o->code + i + 2, o->code + i + 6), 0) == 0xF8004993)
      return i;
  return 0;
}

class SaveCorrupt : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    game_ = WriteObject("START", kGame);
    ASSERT_NE(game_, nullptr);
    StartAt(game_);
    Ticks();
    ASSERT_TRUE(IsSnapshotTaken());
    // Puts text in the log after the snapshot, so a refused load that cleared or replaced the log
    // would show.
    AppendLogText("live log");
  }
  // A sound save of the game: one frame at its save point, values of every kind.
  HandSave Valid() const {
    HandSave h;
    HandSave::Frame f;
    f.name = "START.QNO";
    // Searched for rather than written as a number, so the save still fits when kGame changes.
    f.ip = static_cast<i32>(FindSavePoint(game_));
    // The save point takes one argument, the value between base 1 and top 2. The top must also
    // equal the number of stack values below, which is 2.
    f.base = 1;
    f.top = 2;
    h.frames.push_back(f);
    // The order of these records is fixed, since the cases address them by offset: the string at 0
    // takes 12 + 5 bytes, so the int array starts at 17; that one takes 24 + 8, so the string
    // array starts at 49.
    const i32 s = h.String("text");
    const i32 a = h.IntArray(1, 1, 2, {5, 6});
    size_t slots = 0;
    const i32 sa = h.StringArray(2, &slots);
    // Slot 0 points at the same record as @s. Two references to one record of the same kind are
    // sound and must pass the check.
    h.SetSlot(slots, 0, s);
    // For types 2, 3 and 5 the third word is the offset of the value's record in the blob, which
    // is what the offset cases change.
    h.globals = {{VariableKey("@s"), 2, s, 0}, {VariableKey("@a"), 3, a, 0}, {VariableKey("@sa"), 5, sa, 0}};
    h.thread_vars = {{VariableKey("%i"), 0, 2, 3}};
    h.stack = {{0, 0, 3, 0}, {0, 1, 3, 0x40000000}};
    return h;
  }
  struct Live {
    std::vector<std::string> state;
    std::vector<u8> log;
    std::vector<u8> header;
    TScriptThread* thread;
    i32 run_state;
  };
  // The log and the header are copied, since pointers into the live buffers would compare equal
  // whatever the load did. The thread is kept as a pointer because its identity matters: a runtime
  // rebuilt with the same contents is not an untouched one.
  Live Now() {
    return {DescribeMainThread(), std::vector<u8>(MessageLog().bytes, MessageLog().bytes + kMessageLogBytes),
            std::vector<u8>(SaveHeaderBytes(), SaveHeaderBytes() + kSaveHeaderBytes), CurrentThread(), GetRunState()};
  }
  // The file is refused by the check, by save_load (with the notice) and leaves the game alone.
  void ExpectRefused(const std::vector<u8>& bytes, const std::string& what) {
    const Live before = Now();
    std::string why;
    // The bytes are checked in memory first and then as a file through the script call, so both
    // the check itself and its use by save_load are covered.
    EXPECT_EQ(CheckSaveImage(bytes, &why), nullptr) << what;
    WriteFile("savedata/quenor_0009.sav", bytes);
    boxes_.Clear();
    EXPECT_EQ(Call("save_load", {I(9)}).payload.i, -1) << what;
    ASSERT_EQ(boxes_.Records().size(), 1u) << what;
    EXPECT_EQ(boxes_.Records()[0].text, SJ("ロードに失敗しました")) << what;
    const Live after = Now();
    EXPECT_EQ(after.state, before.state) << what;
    EXPECT_EQ(after.log, before.log) << what;
    EXPECT_EQ(after.header, before.header) << what;
    EXPECT_EQ(after.thread, before.thread) << what;
    // A load that was accepted would leave this run state behind for the loop to act on, even with
    // nothing else changed yet.
    EXPECT_NE(GetRunState(), kRunLoadSave) << what;
  }
  TScriptObject* game_ = nullptr;
};

TEST_F(SaveCorrupt, EachCheckRefusesItsFaultWithTheGameUntouched) {
  std::string why;
  // The unchanged save has to pass first; otherwise the refusals below could all come from one
  // fault in Valid() and would prove nothing.
  ASSERT_NE(CheckSaveImage(Valid().Bytes(), &why), nullptr) << why;
  using Edit = void (*)(HandSave&);
  using Poke = void (*)(std::vector<u8>&);
  // A case keeps the other fields in agreement where it can, so that the intended check is the one
  // to refuse. For too many arguments, top drops to base 1 and a stack value is removed too, so
  // top still equals the stack count.
  const struct {
    const char* what;
    // Changes the description before layout, for faults in the contents; null when the case has
    // none.
    Edit edit;
    // Changes the finished image, for counts and sizes that the layout would otherwise write
    // correctly, such as a blob size one less than the bytes that follow.
    Poke poke;
  } cases[] = {
      {"signature", nullptr, [](std::vector<u8>& b) { b[14] = '4'; }},
      {"frame index 256", nullptr, [](std::vector<u8>& b) { Put32(b, 144, 256); }},
      {"frame index -2", nullptr, [](std::vector<u8>& b) { Put32(b, 144, static_cast<u32>(-2)); }},
      {"negative global count", nullptr, [](std::vector<u8>& b) { Put32(b, 156, static_cast<u32>(-1)); }},
      {"stack count beyond the file", nullptr, [](std::vector<u8>& b) { Put32(b, 164, 1026); }},
      {"negative blob size", nullptr, [](std::vector<u8>& b) { Put32(b, 168, static_cast<u32>(-4)); }},
      {"blob size one short", nullptr, [](std::vector<u8>& b) { Put32(b, 168, Get32(b, 168) - 1); }},
      {"a byte after the blob", nullptr, [](std::vector<u8>& b) { b.push_back(0); }},
      {"thumbnail width 0 with a height", [](HandSave& h) { h.thumb_h = 1; h.thumb.assign(3, 0); }, nullptr},
      {"thumbnail over the cap", [](HandSave& h) { h.thumb_w = 4097; h.thumb_h = 1; h.thumb.assign(4097 * 3, 0); }, nullptr},
      {"thumbnail as big as the file claims", nullptr, [](std::vector<u8>& b) { Put32(b, 148, 4000); Put32(b, 152, 4000); }},
      {"title without its NUL", [](HandSave& h) { h.title = std::string(128, 'x'); }, nullptr},
      {"music name without its NUL", nullptr, [](std::vector<u8>& b) { std::fill(b.begin() + 172, b.begin() + 428, 'm'); }},
      {"sound name without its NUL", nullptr, [](std::vector<u8>& b) { std::fill(b.begin() + 1580, b.begin() + 1708, 's'); }},
      {"message-window flag 2", [](HandSave& h) { h.window_flag = 2; }, nullptr},
      {"message log entry of length 2", [](HandSave& h) { h.log[39999] = 0; h.log[39998] = 2; h.log[39997] = 0; }, nullptr},
      {"object name without its NUL", [](HandSave& h) { h.frames[0].name = std::string(128, 'A'); }, nullptr},
      {"object name with a folder", [](HandSave& h) { h.frames[0].name = "..\\START.QNO"; }, nullptr},
      {"object name not in object form", [](HandSave& h) { h.frames[0].name = "start.qno"; }, nullptr},
      {"object missing", [](HandSave& h) { h.frames[0].name = "NOPE.QNO"; }, nullptr},
      {"instruction past the code", [](HandSave& h) { h.frames[0].ip = 100000; }, nullptr},
      {"negative instruction", [](HandSave& h) { h.frames[0].ip = -2; }, nullptr},
      {"top frame not at a save point", [](HandSave& h) { h.frames[0].ip = 0; }, nullptr},
      {"save point with more arguments than the frame", [](HandSave& h) { h.frames[0].top = h.frames[0].base; h.stack.pop_back(); }, nullptr},
      {"decide handler past the code", [](HandSave& h) { h.frames[0].decide = 100000; }, nullptr},
      {"negative jump target", [](HandSave& h) { h.frames[0].jump = -8; }, nullptr},
      {"negative exit handler", [](HandSave& h) { h.frames[0].exit = -1; }, nullptr},
      {"exit handler past the code", [](HandSave& h) { h.frames[0].exit = 100000; }, nullptr},
      {"base 0", [](HandSave& h) { h.frames[0].base = 0; }, nullptr},
      {"top below base", [](HandSave& h) { h.frames[0].base = 3; }, nullptr},
      {"top frame's top not the stack count", [](HandSave& h) { h.stack.push_back({0, 0, 3, 0}); }, nullptr},
      {"value type 6", [](HandSave& h) { h.thread_vars[0].type = 6; }, nullptr},
      {"value type -1", [](HandSave& h) { h.thread_vars[0].type = -1; }, nullptr},
      {"string offset past the blob", [](HandSave& h) { h.globals[0].word3 = 5000; }, nullptr},
      {"negative string offset", [](HandSave& h) { h.globals[0].word3 = -12; }, nullptr},
      {"string offset in mid-record", [](HandSave& h) { h.globals[0].word3 = 1; }, nullptr},
      {"string without its NUL", [](HandSave& h) { h.blob[12 + 4] = 'x'; }, nullptr},
      {"string size 0", [](HandSave& h) { Put32(h.blob, 8, 0); }, nullptr},
      {"string size past the blob", [](HandSave& h) { Put32(h.blob, 8, 0x7FFFFFFF); }, nullptr},
      {"string's own offset garbage", [](HandSave& h) { Put32(h.blob, 4, 0x12345678); }, nullptr},
      {"array's own offset garbage", [](HandSave& h) { Put32(h.blob, 17 + 4, 0); }, nullptr},
      {"array dimension 0", [](HandSave& h) { Put32(h.blob, 17 + 8, 0); }, nullptr},
      {"array dimensions whose product overflows", [](HandSave& h) {
         // The three dimensions multiply to about 2 to the power of 93, beyond even 64 bits, so a
         // check has to limit the product step by step instead of testing the final result.
         for (size_t at : {8, 12, 16}) Put32(h.blob, 17 + at, 0x7FFFFFFF);
       }, nullptr},
      {"array elements past the blob", [](HandSave& h) { Put32(h.blob, 17 + 16, 1000); }, nullptr},
      {"string-array slot at an int-array record", [](HandSave& h) { Put32(h.blob, 49 + 24 + 4, 17); }, nullptr},
      {"string-array slot past the blob", [](HandSave& h) { Put32(h.blob, 49 + 24 + 4, 9999); }, nullptr},
      {"one record taken as a string and an array", [](HandSave& h) { h.globals[1].word3 = 0; }, nullptr},
      {"float array where an int array was", [](HandSave& h) { h.globals.push_back({VariableKey("@f"), 4, 17, 0}); }, nullptr},
  };
  for (const auto& c : cases) {
    HandSave h = Valid();
    if (c.edit) c.edit(h);
    std::vector<u8> b = h.Bytes();
    if (c.poke) c.poke(b);
    ExpectRefused(b, c.what);
  }
}

TEST_F(SaveCorrupt, AFileCutAtAnyFieldBoundaryIsRefused) {
  HandSave h = Valid();
  const std::vector<u8> whole = h.Bytes();
  // The starts of the fixed fields, with 15 and 41951 one byte short of the signature's end and
  // the log's end. The title runs from 16 to 144 and the log takes the 40000 bytes from 1952 to
  // 41952.
  std::vector<size_t> cuts = {0, 15, 16, 144, 148, 152, 156, 160, 164, 168, 172, 1948, 1952, 41951, 41952};
  // The save has a single frame, whose record takes 168 bytes, so the variable records start at
  // 42120.
  const size_t frames = 41952, records = frames + 168;
  for (size_t at = frames; at <= records; at += 4) cuts.push_back(at);
  for (size_t at = records; at <= whole.size(); at += 4) cuts.push_back(at);
  // The blob holds records of odd length, so steps of 4 need not land on the last byte; this cut
  // makes sure that a file short by one is tried.
  cuts.push_back(whole.size() - 1);
  for (size_t cut : cuts) {
    // A cut at the full length is the sound file itself, which would load.
    if (cut >= whole.size()) continue;
    ExpectRefused(std::vector<u8>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                  "cut at " + std::to_string(cut));
  }
}

TEST_F(SaveCorrupt, SoundButUnusualSavesLoad) {
  // A button handler below 0 stands for none; a full log's oldest entry may be cut; an
  // instruction may stand at an odd offset; 0x5C can be the trail byte of an object's name.
  TMessageLog full{};
  // 60 entries of 997 characters are 59820 bytes for a log of 40000, so old entries fall out and
  // the oldest one left loses its beginning.
  for (int i = 0; i < 60; ++i) AppendLogEntry(full, std::string(997, static_cast<char>('a' + i % 26)));
  // Entries end at the back of the buffer, so a nonzero first byte shows that the log is full to
  // its front.
  ASSERT_NE(full.bytes[0], 0);
  const std::string so = SJ("ソ");
  // 0x5C is also the backslash, so a folder check that looks at single bytes would take this name
  // for a path and refuse it.
  ASSERT_EQ(static_cast<u8>(so[1]), 0x5C);
  qasm::AsmResult r = qasm::Assemble(kGame);
  ASSERT_TRUE(r.ok);
  // The host file name is UTF-8, while the save holds the CP932 bytes. The object is assembled
  // from the same source, so the save point's offset found in game_ fits it too.
  std::ofstream(dir_ + "/" + Cp932ToUtf8(so) + ".qno", std::ios::binary)
      .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  // The file was written behind the directory cache, which has to be refreshed for the load to
  // find it.
  RefreshHostDirCache();
  EXPECT_EQ(FindSavePoint(game_) % 2, 1u);  // "xy" has an odd length
  const struct {
    const char* what;
    void (*edit)(HandSave&, const TMessageLog&, const std::string&);
  } cases[] = {
      {"negative decide, cancel and extra handlers", [](HandSave& h, const TMessageLog&, const std::string&) {
         // Negative values mean "none" for these three handlers, unlike the jump target and the
         // exit handler, whose negative values are refused above.
         h.frames[0].decide = -4;
         h.frames[0].cancel = -1;
         h.frames[0].extra = -100;
       }},
      {"a full log with its oldest entry cut", [](HandSave& h, const TMessageLog& log, const std::string&) {
         h.log.assign(log.bytes, log.bytes + kMessageLogBytes);
       }},
      {"an object name with a 0x5C trail byte", [](HandSave& h, const TMessageLog&, const std::string& so) {
         h.frames[0].name = so + ".QNO";
       }},
  };
  for (const auto& c : cases) {
    HandSave h = Valid();
    c.edit(h, full, so);
    WriteFile("savedata/quenor_0009.sav", h.Bytes());
    ASSERT_TRUE(LoadSlotFile(SlotFileName(9))) << c.what;
    const TCallFrame& f = FindThread(0)->frames[0];
    // Holds for every case: the negative offsets become null pointers, and the other cases leave
    // the handlers as Valid() sets them.
    EXPECT_EQ(f.decide_handler, nullptr) << c.what;
    EXPECT_EQ(f.cancel_handler, nullptr) << c.what;
    EXPECT_EQ(GetVariableStringByName("@s"), "text") << c.what;
    // The log must come back byte for byte, with the cut entry neither repaired nor dropped.
    EXPECT_EQ(std::vector<u8>(MessageLog().bytes, MessageLog().bytes + kMessageLogBytes), h.log) << c.what;
  }
}

TEST_F(SaveCorrupt, AFileThatVanishesAfterTheCheckLoadsWhatWasChecked) {
  WriteFile("savedata/quenor_0009.sav", Valid().Bytes());
  ASSERT_EQ(PrepareLoad(SlotFileName(9)), TLoadCheck::kReady);
  // Replaces the file between check and read. The read must use the image kept by PrepareLoad(),
  // because these three bytes were never checked.
  WriteFile("savedata/quenor_0009.sav", {1, 2, 3});
  ResetRuntime();
  ASSERT_TRUE(ReadSaveFile());
  EXPECT_EQ(GetVariableStringByName("@s"), "text");
  // Nothing prepared and a damaged load path: the read fails and the reset runtime stays.
  ResetRuntime();
  // The first read used up the kept image, so this one goes to the three bytes on disk and fails.
  EXPECT_FALSE(ReadSaveFile());
  // A failed read leaves no half-loaded state: the main thread is there without an instruction and
  // there are no globals.
  EXPECT_EQ(FindThread(0)->frames[0].ip, nullptr);
  EXPECT_EQ(GetGlobalTable()->count, 0);
}

}  // namespace
}  // namespace quenor::savetest
