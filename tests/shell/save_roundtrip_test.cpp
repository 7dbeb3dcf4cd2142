// Round trips through assembled objects: a script passes a save point, the save is written,
// everything changes, the save is loaded into a reset runtime, and the variables of every
// scope (with their shared strings and arrays), the frames with their handlers, the stack, the
// message log and the playing music come back; the main thread resumes at its save point.
#include "audio/channels.h"
#include "audio/stream.h"
#include "platform/sound.h"
#include "save_test_util.h"
#include "shell/command_hook.h"
#include "shell/menus.h"

namespace quenor::savetest {
namespace {

// Two frames deep at the save point: main keeps a value of its own on the stack and calls
// scene with two arguments; scene has a decide handler and a local, and counts its passes.
constexpr const char* kScene = R"(
.entry main
.lines 20
.func scene scene_body
main:
  line 1
  push.i 7
  st.set.i.d @g_int
  push.f 1.5
  st.set.f.d @g_float
  push.s "共有の文字列"
  st.set.s.d @g_str
  load.s @g_str
  st.set.s.d @g_str2
  push.i 3
  sys new_int_array 1
  st.set.ia.d @g_arr
  load.ia @g_arr
  st.set.ia.d %t_arr
  push.i 41
  push.i 1
  st.set.i.d @g_arr[1]
  push.i 2
  sys new_string_array 1
  st.set.sa.d @g_sarr
  load.s @g_str
  push.i 0
  st.set.s.d @g_sarr[1]
  push.i 9
  st.set.i.d %t_int
  push.s "スレッド"
  st.set.s.d %t_str
  push.i 5
  st.set.i.d #e_int
  sys.d save_enable 0
  sys.d save_point_enable 0
  push.i 11
  push.i 22
  push.s "引数"
  call.d scene 2
  ret
scene_body:
  args s i
  on.decide scene_decide
  locals i
  line 3
  sys.d save_point 0
  push.i 100000
  sys.d wait 1
  ret
scene_decide:
  ret
)";

// A short WAV of silence, enough for a stream to open.
std::vector<u8> SilentWav() {
  std::vector<u8> w;
  auto s = [&](const char* t) { w.insert(w.end(), t, t + 4); };
  const u32 samples = 4410;
  s("RIFF");
  App32(w, 36 + samples * 2);
  s("WAVE");
  s("fmt ");
  App32(w, 16);
  App32(w, 1 | 1 << 16);  // PCM, mono
  App32(w, 44100);
  App32(w, 88200);
  App32(w, 2 | 16 << 16);
  s("data");
  App32(w, samples * 2);
  w.resize(w.size() + samples * 2, 0);
  return w;
}

class NoOutput : public SoundOutput {
 public:
  bool Start(SoundMixer&) override { return true; }
  void Stop() override {}
};

class SaveRoundTrip : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    SetSoundOutput(&output_);
    SetStreamThreadEnabled(false);
    WriteFile("bgm.wav", SilentWav());
    scene_ = WriteObject("START", kScene);
    ASSERT_NE(scene_, nullptr);
  }
  void TearDown() override {
    ResetAudio();
    ResetStreamsForTests();
    SetSoundOutput(nullptr);
    SaveTest::TearDown();
  }
  // The offset of the save_point instruction in scene's code.
  u32 SavePointOffset() const {
    for (u32 i = 0; i + 8 <= scene_->code_size; ++i)
      if ((scene_->code[i] | scene_->code[i + 1] << 8) == 0x835 && Get32(std::vector<u8>(scene_->code + i + 2, scene_->code + i + 6), 0) == 0xF8004993)
        return i;
    return 0;
  }
  NoOutput output_;
  TScriptObject* scene_ = nullptr;
};

TEST_F(SaveRoundTrip, EveryScopeTheFramesTheLogAndTheMusicComeBackAndTheSavePointRunsAgain) {
  for (const char* loop : {"reference", "fast"}) {
    SCOPED_TRACE(loop);
    SelectInterpreterLoop(std::string(loop) == "fast" ? TInterpreterLoop::kFast : TInterpreterLoop::kReference);
    ResetRuntime();
    AppendLogText(SJ("前の頁の文"));
    AppendLogCommand("w");
    ASSERT_EQ(Call("music_with_loop", {S("bgm"), S("bgm")}).payload.i, 0);
    StartAt(scene_);
    Ticks();
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
    ASSERT_TRUE(IsSnapshotTaken());
    ASSERT_TRUE(WriteSaveFile(SlotFileName(1)));
    // What the save point saw: all but the wait's argument on top of the stack.
    std::vector<std::string> saved = DescribeMainThread();
    ASSERT_EQ(saved.back(), "stack 0 t0 k3 100000");
    saved.pop_back();
    const std::vector<u8> log(MessageLog().bytes, MessageLog().bytes + kMessageLogBytes);

    // Everything changes: variables, the log, the music, even the eternal variable.
    SetVariableStringByName("@g_str", "changed");
    SetVariableIntByName("%t_int", 100);
    SetVariableIntByName("#e_int", 6);
    AppendLogText("later");
    ResetAudio();
    ASSERT_TRUE(LoadSlotFile(SlotFileName(1)));
    RestoreSavedAudio();

    EXPECT_EQ(DescribeMainThread(), saved);
    EXPECT_EQ(std::vector<u8>(MessageLog().bytes, MessageLog().bytes + kMessageLogBytes), log);
    EXPECT_EQ(GetVariableIntByName("#e_int", -1), 6);  // eternal variables are not in a save
    const TVariableTable* g = GetGlobalTable();
    const TValue* s1 = FindVariableByName("@g_str");
    const TValue* s2 = FindVariableByName("@g_str2");
    const TValue* sa = FindVariableByName("@g_sarr");
    ASSERT_TRUE(s1 && s2 && sa && g->count >= 6);
    EXPECT_EQ(s1->payload.s, s2->payload.s);
    EXPECT_EQ(sa->payload.a->elements[0].s, s1->payload.s);
    EXPECT_EQ(FindVariableByName("@g_arr")->payload.a, FindVariableByName("%t_arr")->payload.a);
    EXPECT_EQ(FindVariableByName("@g_arr")->payload.a->refcount, 2);
    EXPECT_EQ(s1->payload.s->refcount, 3);

    // Two frames: main at its call, scene at the save point with its decide handler.
    TScriptThread* t = FindThread(0);
    ASSERT_EQ(t, CurrentThread());
    ASSERT_EQ(t->frame_index, 1);
    EXPECT_EQ(t->frames[1].ip, scene_->code + SavePointOffset());
    EXPECT_NE(t->frames[1].decide_handler, nullptr);
    EXPECT_EQ(t->frames[0].decide_handler, nullptr);
    EXPECT_EQ(t->frames[1].line, 3);
    EXPECT_EQ(IsSavingEnabled(), 1);
    EXPECT_FALSE(IsSnapshotTaken());  // until the save point runs again
    const TStream* music = FindStreamForTests(static_cast<u32>(AudioChannel(kMusicChannel).stream_id));
    ASSERT_NE(music, nullptr);
    EXPECT_STREQ(music->file, "bgm.wav");
    EXPECT_STREQ(music->second_file, "bgm.wav");

    // The main thread resumes at the save point, which takes a new snapshot, and waits again.
    Ticks();
    EXPECT_TRUE(IsSnapshotTaken());
    EXPECT_EQ(t->frames[1].ip, scene_->code + SavePointOffset() + 8 + 6);
  }
  SelectInterpreterLoop(TInterpreterLoop::kFast);
}

TEST_F(SaveRoundTrip, MoreGlobalsThanAFreshTableHoldsLoadIntoAnEnlargedTable) {
  StartAt(scene_);
  Ticks();
  for (int i = 0; i < 1100; ++i) SetVariableIntByName("@many" + std::to_string(i), i);
  // The save point runs again and takes them into the snapshot.
  FindThread(0)->frames[1].ip = scene_->code + SavePointOffset();
  Ticks();
  ASSERT_TRUE(WriteSaveFile(SlotFileName(2)));
  const i32 count = GetGlobalTable()->count;
  ASSERT_GT(count, 1100);
  ASSERT_TRUE(LoadSlotFile(SlotFileName(2)));
  EXPECT_EQ(GetGlobalTable()->count, count);
  EXPECT_GT(GetGlobalTable()->capacity - 8, count);
  EXPECT_EQ(GetVariableIntByName("@many1099", -1), 1099);
}

TEST_F(SaveRoundTrip, SavingRightAfterALoadKeepsTheLastSaveUntilTheNextAutomaticSave) {
  StartAt(scene_);
  Ticks();
  Call("save_write", {I(-1)});
  const std::vector<u8> first = FileBytes("savedata/quenor_last.sav");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(Call("save_load", {I(-1)}).payload.i, 0);
  EXPECT_EQ(GetRunState(), kRunLoadSave);
  ResetRuntime();
  ASSERT_TRUE(ReadSaveFile());
  Ticks();  // resumes at the save point, with another title
  SetSnapshotTitle("second");
  EXPECT_EQ(Call("save_write", {I(10001)}).payload.i, 0);
  EXPECT_EQ(FileBytes("savedata/quenor_last.sav"), first);  // just loaded: not overwritten
  EXPECT_EQ(Call("save_write", {I(-5)}).payload.i, 0);
  EXPECT_NE(FileBytes("savedata/quenor_last.sav"), first);
}

TEST_F(SaveRoundTrip, NoSnapshotNoSaveAndTheMenuStaysGrey) {
  // After a reset saving is off; enabling it without passing a save point writes nothing.
  EXPECT_EQ(Call("save_enable").payload.i, 0);
  EXPECT_EQ(Call("save_write", {I(3)}).payload.i, -1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/savedata/quenor_0003.sav"));
  EXPECT_EQ(CanSaveNowFromSaves(), 0);
  // A quick save is refused the same way: no notice, the ring does not move.
  PostRequestIfAccepted(kRequestQuickSave);
  EXPECT_EQ(RunPendingRequest(), 0);
  EXPECT_EQ(ReadInt("QuickNum", -1), -1);
  EXPECT_TRUE(boxes_.Records().empty());
  StartAt(scene_);
  Ticks();
  EXPECT_EQ(CanSaveNowFromSaves(), 1);
  PostRequestIfAccepted(kRequestQuickSave);
  RunPendingRequest();
  EXPECT_EQ(ReadInt("QuickNum", -1), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/savedata/quenor_quick1.sav"));
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("クイックセーブしました"));
}

}  // namespace
}  // namespace quenor::savetest
