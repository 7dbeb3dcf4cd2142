// Gestures through an assembled script that polls once per tick: the first poll's move, the
// order of one poll's callbacks, a click after 250 ms, a drag, a double click, the other
// button cancelling a drag, the wheel, and the hook's capture and confinement.
#include "input_test_util.h"
#include "shell/gesture.h"

namespace quenor::inputtest {
namespace {

enum Tag {
  kPoll = 1,
  kMoved = 2,
  kWheel = 3,
  kPress = 10,
  kClick = 11,
  kDouble = 12,
  kDragStart = 13,
  kDrag = 14,
  kDragEnd = 15,
  kCancelled = 16,
  kRightPress = 20,
  kRightCancelled = 26,
};

std::string GestureScript() {
  std::string s = ".entry main\nmain:\n";
  s += InputFixture::PushKey("on_wheel") + InputFixture::PushKey("on_moved") + InputFixture::PushKey("on_poll");
  s += " sys.d gesture_begin 3\n";
  for (const char* f : {"l_cancel", "l_dend", "l_drag", "l_dstart", "l_double", "l_click", "l_press"})
    s += InputFixture::PushKey(f);
  s += " sys.d gesture_set_left 7\n";
  s += InputFixture::PushKey("r_cancel") + " push.i 0\n push.i 0\n push.i 0\n push.i 0\n push.i 0\n" +
       InputFixture::PushKey("r_press");
  s += " sys.d gesture_set_right 7\n";
  s += "loop:\n sys.d gesture_poll 0\n push.i 0\n sys.d wait 1\n jmp loop\n";
  const std::pair<const char*, int> callbacks[] = {
      {"on_poll", kPoll},         {"on_moved", kMoved}, {"on_wheel", kWheel},         {"l_press", kPress},
      {"l_click", kClick},        {"l_double", kDouble}, {"l_dstart", kDragStart},    {"l_drag", kDrag},
      {"l_dend", kDragEnd},       {"l_cancel", kCancelled}, {"r_press", kRightPress}, {"r_cancel", kRightCancelled}};
  for (const auto& [name, tag] : callbacks) s += InputFixture::Callback(name, tag);
  return s;
}

class GestureTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    NullWindow().cursor = {100, 100};
    TScriptObject* o = Load("GESTURE", GestureScript());
    ASSERT_NE(o, nullptr);
    StartMain(o);
  }
  // One tick at `ms` after the start; the records of its poll, taken.
  std::vector<Record> PollAt(u32 ms) {
    g_records.clear();
    EXPECT_EQ(TickAt(kStart + ms), -1);
    return g_records;
  }
  // The records of one poll without the poll and moved handlers.
  static std::vector<Record> Buttons(const std::vector<Record>& r) {
    std::vector<Record> out;
    for (const Record& x : r)
      if (x.tag != kPoll && x.tag != kMoved) out.push_back(x);
    return out;
  }
  void At(u32 ms) { InputFixture::At(kStart + ms); }
  void Left(u32 msg, int x, int y) { Send(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MakeLParam(x, y)); }
  static constexpr u32 kStart = 300000;
};

TEST_F(GestureTest, FirstPollReportsAMoveAndTheHandlersRunLastQueuedFirst) {
  EXPECT_EQ(PollAt(0), (std::vector<Record>{{kPoll, {100, 100, 0, 0}}, {kMoved, {100, 100, 0, 0}}}));
  const i32 height = ThreadFrame(FindThread(0))->top;
  EXPECT_EQ(PollAt(10), (std::vector<Record>{{kPoll, {100, 100, 0, 0}}}));
  EXPECT_EQ(ThreadFrame(FindThread(0))->top, height);  // the callbacks' results are not left behind
  At(15);
  Left(WM_LBUTTONDOWN, 100, 100);
  NullWindow().cursor = {104, 100};
  EXPECT_EQ(PollAt(20), (std::vector<Record>{{kPoll, {104, 100, 1, 0}},
                                             {kMoved, {104, 100, 1, 0}},
                                             {kPress, {104, 100}}}));
}

TEST_F(GestureTest, AQuickPressBecomesAClickOnceTheDelayHasPassed) {
  PollAt(0);
  At(10);
  Left(WM_LBUTTONDOWN, 100, 100);
  EXPECT_EQ(Buttons(PollAt(50)), (std::vector<Record>{{kPress, {100, 100}}}));
  At(110);
  Left(WM_LBUTTONUP, 100, 100);
  for (u32 t : {150u, 200u, 250u, 260u}) EXPECT_TRUE(Buttons(PollAt(t)).empty()) << t;
  EXPECT_EQ(Buttons(PollAt(270)), (std::vector<Record>{{kClick, {100, 100}}}));  // 260 ms after the press
  EXPECT_TRUE(Buttons(PollAt(320)).empty());
}

TEST_F(GestureTest, AHeldPressBecomesADragUntilItIsReleased) {
  PollAt(0);
  At(10);
  Left(WM_LBUTTONDOWN, 100, 100);
  EXPECT_EQ(Buttons(PollAt(50)), (std::vector<Record>{{kPress, {100, 100}}}));
  EXPECT_TRUE(Buttons(PollAt(250)).empty());
  NullWindow().cursor = {103, 101};  // within the slop: still no drag
  EXPECT_EQ(Buttons(PollAt(310)), (std::vector<Record>{{kDragStart, {100, 100}}}));
  NullWindow().cursor = {140, 120};
  EXPECT_EQ(Buttons(PollAt(330)), (std::vector<Record>{{kDrag, {140, 120}}}));
  EXPECT_EQ(Buttons(PollAt(350)), (std::vector<Record>{{kDrag, {140, 120}}}));
  At(360);
  Left(WM_LBUTTONUP, 140, 120);
  EXPECT_EQ(Buttons(PollAt(370)), (std::vector<Record>{{kDragEnd, {140, 120}}}));
  EXPECT_TRUE(Buttons(PollAt(390)).empty());
}

TEST_F(GestureTest, MovingBeyondTheSlopStartsADragAtOnce) {
  PollAt(0);
  At(10);
  Left(WM_LBUTTONDOWN, 100, 100);
  NullWindow().cursor = {109, 100};
  // Queued press, then drag start: they run the other way round.
  EXPECT_EQ(Buttons(PollAt(20)), (std::vector<Record>{{kDragStart, {100, 100}}, {kPress, {109, 100}}}));
}

TEST_F(GestureTest, ADoubleClickReportsOnlyTheDoubleClick) {
  PollAt(0);
  At(10);
  Left(WM_LBUTTONDOWN, 100, 100);
  Left(WM_LBUTTONUP, 100, 100);
  At(60);
  Left(WM_LBUTTONDBLCLK, 100, 100);
  Left(WM_LBUTTONUP, 100, 100);
  EXPECT_EQ(Buttons(PollAt(70)), (std::vector<Record>{{kDouble, {100, 100}}}));
  for (u32 t : {200u, 300u, 400u}) EXPECT_TRUE(Buttons(PollAt(t)).empty()) << t;
}

TEST_F(GestureTest, TheOtherButtonCancelsADragWithoutADragEnd) {
  PollAt(0);
  At(10);
  Left(WM_LBUTTONDOWN, 100, 100);
  PollAt(20);
  EXPECT_EQ(Buttons(PollAt(300)), (std::vector<Record>{{kDragStart, {100, 100}}}));
  EXPECT_EQ(NullWindow().captured, win_);
  At(310);
  Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLParam(120, 110));
  EXPECT_EQ(NullWindow().captured, 0u);
  // Everything starts again from zero: the poll handler sees a zero record.
  EXPECT_EQ(PollAt(320), (std::vector<Record>{{kPoll, {0, 0, 0, 0}}, {kCancelled, {100, 100}}}));
  At(330);
  Send(WM_RBUTTONUP, 0, MakeLParam(120, 110));
  Left(WM_LBUTTONUP, 120, 110);
  for (u32 t : {340u, 400u, 700u}) {
    for (const Record& r : PollAt(t)) EXPECT_NE(r.tag, kDragEnd) << t;
  }
}

TEST_F(GestureTest, TheWheelHandlerGetsThePointerAndTheMask) {
  PollAt(0);
  Post(WM_MOUSEWHEEL, static_cast<u64>(static_cast<u16>(-WHEEL_DELTA)) << 16, 0);
  PollAt(10);  // pumped and snapshot
  EXPECT_EQ(Buttons(PollAt(20)), (std::vector<Record>{{kWheel, {100, 100, 2}}}));
}

TEST_F(GestureTest, TheHookHoldsThePointerInTheGameAreaAndGoesAwayAtTheEnd) {
  PollAt(0);
  Left(WM_LBUTTONDOWN, 100, 100);
  EXPECT_TRUE(NullWindow().confined);
  EXPECT_EQ(NullWindow().confine_rect.w, 640);
  EXPECT_EQ(NullWindow().confine_rect.h, 480);
  Left(WM_LBUTTONUP, 100, 100);
  EXPECT_FALSE(NullWindow().confined);
  // A hidden cursor is hidden again after every pointer message.
  Call("pointer_cursor_set", {0});
  NullWindow().cursor_hidden = false;
  Move(101, 100);
  EXPECT_TRUE(NullWindow().cursor_hidden);
  EXPECT_EQ(Call("pointer_cursor_set", {1}), 0);  // it was hidden
  EXPECT_FALSE(NullWindow().cursor_hidden);
  EXPECT_EQ(Call("pointer_cursor_set", {1}), 1);
  EXPECT_EQ(Call("gesture_end"), 0);
  EXPECT_EQ(RemoveMessageHook(&GestureHook), 1);  // already gone
}

}  // namespace
}  // namespace quenor::inputtest
