// The save file's bytes: a save written by the engine against the layout worked out by hand
// (header offsets, frame record, value records, the blob with shared objects written once, the
// thumbnail's four taps), and a save built by hand from the layout that loads and resumes.
#include "graphics/page.h"
#include "save_test_util.h"
#include "shell/save_thumbnail.h"

namespace quenor::savetest {
namespace {

constexpr const char* kSmall = R"(
.entry main
.lines 8
main:
  line 2
  push.i 7
  st.set.i.d @a
  push.s "xy"
  st.set.s.d @b
  load.s @b
  st.set.s.d @c
  push.i 2
  sys new_int_array 1
  st.set.ia.d @d
  push.i 5
  push.i 1
  st.set.i.d @d[1]
  load.ia @d
  st.set.ia.d %e
  push.i 2
  sys new_string_array 1
  st.set.sa.d @f
  load.s @b
  push.i 1
  st.set.s.d @f[1]
  sys.d save_enable 0
  sys.d save_point_enable 0
  push.s "T"
  sys.d save_point 1
  load.i @a
  push.i 1
  add.i
  st.set.i.d @a
  push.i 100000
  sys.d wait 1
  ret
)";

u32 FindSavePoint(const TScriptObject* o) {
  for (u32 i = 0; i + 8 <= o->code_size; ++i)
    if (o->code[i] == 0x35 && o->code[i + 1] == 0x08 && o->code[i + 2] == 0x93 && o->code[i + 3] == 0x49 &&
        o->code[i + 4] == 0x00 && o->code[i + 5] == 0xF8)
      return i;
  ADD_FAILURE() << "no save_point in the object";
  return 0;
}

std::string Text(const std::vector<u8>& b, size_t at) { return reinterpret_cast<const char*>(b.data() + at); }

using SaveLayout = SaveTest;

TEST_F(SaveLayout, AnEngineSaveHasTheHeaderFrameRecordsAndBlobAtTheirOffsets) {
  TScriptObject* o = WriteObject("START", kSmall);
  StartAt(o);
  Ticks();
  ASSERT_TRUE(IsSnapshotTaken());
  ASSERT_TRUE(WriteSaveFile(SlotFileName(7)));
  const std::vector<u8> b = FileBytes("savedata/quenor_0007.sav");
  // Header.
  ASSERT_GE(b.size(), 41952u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 16), std::string("QuenorSavV1.103\0", 16));
  EXPECT_EQ(Text(b, 16), "T");
  EXPECT_TRUE(std::all_of(b.begin() + 18, b.begin() + 144, [](u8 c) { return c == 0; }));
  const struct {
    size_t at;
    u32 value;
    const char* what;
  } fields[] = {{144, 0, "frame index"}, {148, 0, "thumbnail width"}, {152, 0, "thumbnail height"},
                {156, 5, "globals"},     {160, 1, "thread variables"}, {164, 2, "stack values"},
                {168, 106, "blob size"}, {1948, 0, "message window"}};
  for (const auto& f : fields) EXPECT_EQ(Get32(b, f.at), f.value) << f.what;
  // No music or sound: the ten name slots are empty; the reserved words are zeros.
  EXPECT_TRUE(std::all_of(b.begin() + 172, b.begin() + 1708, [](u8 c) { return c == 0; }));
  for (size_t at : {1712, 1720, 1736, 1744, 1800, 1840}) EXPECT_EQ(Get32(b, at), 0u) << at;
  EXPECT_TRUE(std::all_of(b.begin() + 1952, b.begin() + 41952, [](u8 c) { return c == 0; }));  // empty log
  // The one frame, at the save_point call.
  size_t at = 41952;
  EXPECT_EQ(Text(b, at), "START.QNO");
  const u32 frame[] = {FindSavePoint(o), 1, 2, 0, 2, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(Get32(b, at + 128 + 4 * i), frame[i]) << "frame word " << i;
  at += 168;
  // Value records: hash, type, storage kind or blob offset, value.
  const struct {
    u32 hash;
    u32 type, word3, payload;
  } records[] = {{VariableKey("@a"), 0, 1, 7},  {VariableKey("@b"), 2, 0, 0},  {VariableKey("@c"), 2, 0, 0},
                 {VariableKey("@d"), 3, 15, 0}, {VariableKey("@f"), 5, 47, 0}, {VariableKey("%e"), 3, 15, 0}};
  for (const auto& r : records) {
    EXPECT_EQ(Get32(b, at), r.hash);
    EXPECT_EQ(Get32(b, at + 4), r.type);
    EXPECT_EQ(Get32(b, at + 8), r.word3);
    EXPECT_EQ(Get32(b, at + 12), r.payload);
    at += 16;
  }
  EXPECT_EQ(Get32(b, at + 4), 0u);  // stack[0]: an int
  EXPECT_EQ(Get32(b, at + 8), 3u);  // of storage kind 3
  EXPECT_EQ(Get32(b, at + 16 + 4), 2u);   // stack[1]: the title string
  EXPECT_EQ(Get32(b, at + 16 + 8), 92u);  // at its blob offset
  at += 32;
  // The blob: each record's own offset, then its body (reference counts are not looked at).
  const size_t blob = at;
  ASSERT_EQ(b.size(), blob + 106);
  auto word = [&](size_t off) { return Get32(b, blob + off); };
  EXPECT_EQ(word(4), 0u);
  EXPECT_EQ(word(8), 3u);
  EXPECT_EQ(Text(b, blob + 12), "xy");
  EXPECT_EQ(word(15 + 4), 15u);
  EXPECT_EQ(word(15 + 8), 1u);
  EXPECT_EQ(word(15 + 12), 1u);
  EXPECT_EQ(word(15 + 16), 2u);
  EXPECT_EQ(word(15 + 20), 0u);
  EXPECT_EQ(word(15 + 24), 5u);
  EXPECT_EQ(word(47 + 4), 47u);
  EXPECT_EQ(word(47 + 16), 2u);
  EXPECT_EQ(word(47 + 24), 79u);  // element 0: the empty string written right after the array
  EXPECT_EQ(word(47 + 28), 0u);   // element 1: "xy", written before
  EXPECT_EQ(word(79 + 4), 79u);
  EXPECT_EQ(word(79 + 8), 1u);
  EXPECT_EQ(b[blob + 79 + 12], 0);
  EXPECT_EQ(word(92 + 4), 92u);
  EXPECT_EQ(word(92 + 8), 2u);
  EXPECT_EQ(Text(b, blob + 92 + 12), "T");
}

TEST_F(SaveLayout, TheThumbnailIsTheFourTapAverageAndFollowsTheHeader) {
  TPage* page = CreatePage24(10, 10, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      u8* p = page->Row(y) + x * 3;
      p[0] = static_cast<u8>(16 * y + x);
      p[1] = static_cast<u8>(x * 20);
      p[2] = static_cast<u8>(y * 25);
    }
  ASSERT_EQ(Call("save_capture_thumbnail", {I(2), I(2), I(static_cast<i32>(ScriptHandleOfPage(page)))}).payload.i, 0);
  TScriptObject* o = WriteObject("START", kSmall);
  StartAt(o);
  Ticks();
  ASSERT_TRUE(WriteSaveFile(SlotFileName(8)));
  const std::vector<u8> b = FileBytes("savedata/quenor_0008.sav");
  EXPECT_EQ(Get32(b, 148), 2u);
  EXPECT_EQ(Get32(b, 152), 2u);
  // Cells of 5 x 5; taps at (1,1), (2,4), (3,2), (4,3) from each cell's corner (row, column).
  const int taps[4][2] = {{1, 1}, {2, 4}, {3, 2}, {4, 3}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (const auto& t : taps) sum += page->Row(5 * i + t[0])[(5 * j + t[1]) * 3 + c];
        EXPECT_EQ(b[41952 + (i * 2 + j) * 3 + c], sum / 4) << i << "," << j << " byte " << c;
      }
  EXPECT_EQ(Text(b, 41952 + 12), "START.QNO");  // the frames follow the 12 thumbnail bytes
  // Width 0 with a height, negative or over-large sizes capture nothing; 0 x 0 drops the capture.
  for (auto [w, h] : {std::pair{0, 3}, {-2, 2}, {4097, 2}}) {
    Call("save_capture_thumbnail", {I(w), I(h), I(static_cast<i32>(ScriptHandleOfPage(page)))});
    EXPECT_EQ(CapturedThumbnail().width, 2) << w << "x" << h;
  }
  Call("save_capture_thumbnail", {I(0), I(0)});
  EXPECT_TRUE(CapturedThumbnail().Empty());
  ReleasePage(page, true);
}

TEST_F(SaveLayout, AHandBuiltSaveLoadsAndResumesAfterItsSavePoint) {
  TScriptObject* o = WriteObject("START", kSmall);
  HandSave h;
  h.title = "hand";
  HandSave::Frame f;
  f.name = "START.QNO";
  f.ip = static_cast<i32>(FindSavePoint(o));
  f.base = 1;
  f.top = 2;
  f.line = 2;
  h.frames.push_back(f);
  const i32 str = h.String(SJ("共有"));
  const i32 arr = h.IntArray(1, 2, 2, {1, 2, 3, 4});
  size_t slots = 0;
  const i32 sarr = h.StringArray(3, &slots);
  h.SetSlot(slots, 0, str);
  h.SetSlot(slots, 2, h.String("z"));
  h.globals = {{VariableKey("@a"), 0, 1, 41},
               {VariableKey("@s"), 2, str, 0xAAAA},
               {VariableKey("@arr"), 3, arr, 0},
               {VariableKey("@sa"), 5, sarr, 0},
               {VariableKey("@fl"), 1, 1, 0x3FC00000}};
  h.thread_vars = {{VariableKey("%s"), 2, str, 0}, {VariableKey("%arr"), 3, arr, 0}};
  const i32 title = h.String("T");
  h.stack = {{0, 0, 3, 0}, {0, 2, title, 0}};
  WriteFile("savedata/quenor_0004.sav", h.Bytes());
  ASSERT_TRUE(LoadSlotFile(SlotFileName(4)));
  EXPECT_EQ(GetVariableIntByName("@a", -1), 41);
  EXPECT_EQ(GetVariableStringByName("@s"), SJ("共有"));
  EXPECT_EQ(GetVariableFloatByName("@fl", 0), 1.5f);
  const TValue* s = FindVariableByName("@s");
  const TValue* ts = FindVariableByName("%s");
  const TValue* sa = FindVariableByName("@sa");
  ASSERT_TRUE(s && ts && sa);
  EXPECT_EQ(s->payload.s, ts->payload.s);
  EXPECT_EQ(sa->payload.a->elements[0].s, s->payload.s);
  EXPECT_STREQ(sa->payload.a->elements[1].s->text, "");  // -1: a new empty string
  EXPECT_STREQ(sa->payload.a->elements[2].s->text, "z");
  const TArrayObj* a = FindVariableByName("@arr")->payload.a;
  EXPECT_EQ(a, FindVariableByName("%arr")->payload.a);
  EXPECT_EQ((std::vector<i32>{a->dim0, a->dim1, a->dim2, a->elements[0].i, a->elements[3].i}),
            (std::vector<i32>{1, 2, 2, 1, 4}));
  EXPECT_EQ(SnapshotTitle(), "hand");
  // The thread resumes at the save point, which takes the title from the stack, then adds one.
  Ticks();
  EXPECT_EQ(GetVariableIntByName("@a", -1), 42);
  EXPECT_EQ(SnapshotTitle(), "T");
  EXPECT_TRUE(IsSnapshotTaken());
}

}  // namespace
}  // namespace quenor::savetest
