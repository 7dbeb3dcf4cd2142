// Hotspots through assembled scripts run by the interpreter loop: enter, click and leave in
// order, focus movement by the arrow keys, key characters, the list-level handlers, and
// callbacks that change the list; the focus geometry as a table of layouts.
#include "input_test_util.h"
#include "shell/hotspot.h"
#include "vm/variables.h"

namespace quenor::inputtest {
namespace {

struct Spot {
  i32 id, x, y, w, h;
  const char* enter;
  const char* leave;
  const char* click;
  i32 key;
};

// hotspot_add with the arguments pushed last first.
std::string AddSpot(const Spot& s) {
  std::string a = " push.i " + std::to_string(s.key) + "\n";
  a += InputFixture::PushKey(s.click);
  a += InputFixture::PushKey(s.leave);
  a += InputFixture::PushKey(s.enter);
  for (i32 v : {s.h, s.w, s.y, s.x, s.id}) a += " push.i " + std::to_string(v) + "\n";
  return a + " sys.d hotspot_add 9\n";
}

// A main function that adds the spots (after `setup`) and then polls once per tick.
std::string PollingScript(const std::vector<Spot>& spots, const std::string& setup = "",
                          const std::string& callbacks = "") {
  std::string s = ".entry main\nmain:\n" + setup;
  for (const Spot& sp : spots) s += AddSpot(sp);
  s += "loop:\n sys.d hotspot_poll 0\n push.i 0\n sys.d wait 1\n jmp loop\n";
  return s + callbacks;
}

class HotspotTest : public InputFixture {
 protected:
  void Run(const std::string& source) {
    TScriptObject* o = Load("HS", source);
    ASSERT_NE(o, nullptr);
    StartMain(o);
    Tick();
  }
  void Tick() {
    now_ += 10;
    EXPECT_EQ(TickAt(now_), -1);
  }
  std::vector<i32> Tags() {
    std::vector<i32> t;
    for (const Record& r : g_records) t.push_back(r.tag);
    return t;
  }
  u32 now_ = 50000;
};

const std::string kAbCallbacks = InputFixture::Callback("a_enter", 11) + InputFixture::Callback("a_leave", 12) +
                                 InputFixture::Callback("a_click", 13) + InputFixture::Callback("b_enter", 21) +
                                 InputFixture::Callback("b_leave", 22) + InputFixture::Callback("b_click", 23) +
                                 InputFixture::Callback("c_enter", 31) + InputFixture::Callback("c_leave", 32);

TEST_F(HotspotTest, EnterClickLeaveInOrderWithTheirRectangles) {
  Run(PollingScript({{1, 10, 10, 100, 50, "a_enter", "a_leave", "a_click", 0},
                     {2, 10, 100, 100, 50, "b_enter", "b_leave", "b_click", 0}},
                    "", kAbCallbacks));
  Move(20, 20);
  Tick();  // the poll still sees the old snapshot
  Tick();
  EXPECT_EQ(g_records, (std::vector<Record>{{11, {1, 10, 10, 100, 50}}}));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
  Send(WM_LBUTTONUP, 0, MakeLParam(20, 20));
  Tick();  // the loop hands the press to the thread
  Tick();
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[1], (Record{13, {1, 10, 10, 100, 50}}));
  Move(20, 120);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{11, 13, 12, 21}));
  EXPECT_EQ(g_records[3], (Record{21, {2, 10, 100, 100, 50}}));
  // Nothing more while the pointer rests.
  Tick();
  Tick();
  EXPECT_EQ(g_records.size(), 4u);
}

TEST_F(HotspotTest, ArrowKeysMoveTheFocusAndStopAtTheLastRegion) {
  Run(PollingScript({{1, 10, 10, 100, 50, "a_enter", "a_leave", "", -1},
                     {2, 150, 10, 100, 50, "b_enter", "b_leave", "", 'B'},
                     {3, 290, 10, 100, 50, "c_enter", "c_leave", "", 'C'}},
                    "", kAbCallbacks));
  KeyDown(VK_RIGHT);  // keyboard mode: the default region, then the next one to the right
  Tick();
  EXPECT_EQ(GetPointerX(), 200);
  EXPECT_EQ(GetPointerY(), 35);
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{21}));
  KeyDown(VK_RIGHT);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{21, 22, 31}));
  EXPECT_EQ(GetPointerX(), 340);
  // There is nothing further right: the focus stays where it is.
  KeyDown(VK_RIGHT);
  Tick();
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{21, 22, 31}));
  EXPECT_EQ(GetPointerX(), 340);
  KeyDown(VK_NUMPAD4);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{21, 22, 31, 32, 21}));
}

TEST_F(HotspotTest, AKeyCharacterFocusesThenEntersThenClicks) {
  Run(PollingScript({{1, 100, 100, 40, 20, "a_enter", "a_leave", "a_click", 'A'}}, "", kAbCallbacks));
  Move(5, 5);
  Tick();
  Key('A');
  Tick();  // the recorded pointer moves onto the region
  EXPECT_EQ(GetPointerX(), 120);
  EXPECT_EQ(GetPointerY(), 110);
  EXPECT_TRUE(g_records.empty());
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{11}));
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{11, 13}));
  EXPECT_EQ(g_records[1], (Record{13, {1, 100, 100, 40, 20}}));
  EXPECT_EQ(GetPointerX(), 5);  // the click gave the pointer back
}

TEST_F(HotspotTest, ListHandlersGetThePointerRelativeToTheOrigin) {
  const std::string handlers = Callback("on_decide", 40) + Callback("on_cancel", 41) + Callback("on_extra", 42) +
                               Callback("on_wheel", 43);
  const std::string setup = " push.i 7\n push.i 5\n sys.d hotspot_set_origin 2\n" + PushKey("on_wheel") +
                            PushKey("on_extra") + PushKey("on_cancel") + PushKey("on_decide") +
                            " sys.d hotspot_set_handlers 4\n";
  Run(PollingScript({{1, 200, 200, 50, 50, "", "", "", 0}}, setup, handlers));
  Move(30, 40);
  Tick();
  // Cancel and extra together: only the cancel handler.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(30, 40));
  Send(WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MakeLParam(30, 40));
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(g_records, (std::vector<Record>{{41, {25, 33}}}));
  // A click outside every region goes to the decide handler.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(30, 40));
  Tick();
  Tick();
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[1], (Record{40, {25, 33}}));
  // The wheel handler takes wheel turns and the up and down keys, with the absolute pointer.
  // (Posted: the poll takes these presses itself, so they must come with the tick's pump.)
  Post(WM_MOUSEWHEEL, static_cast<u64>(WHEEL_DELTA) << 16, 0);
  Post(WM_KEYDOWN, VK_DOWN, 1);
  Tick();
  Tick();
  ASSERT_EQ(g_records.size(), 3u);
  EXPECT_EQ(g_records[2], (Record{43, {30, 40, 1 | 16}}));
}

TEST_F(HotspotTest, ACallbackThatRebuildsTheListLeavesTheNextPollSafe) {
  // Entering A clears the list (A is freed while frames still name it) and adds B in its place.
  const std::string rebuild = ".func a_enter a_enter_body\na_enter_body:\n push.i 11\n .word 0x8F1\n"
                              " sys.d hotspot_clear 0\n" +
                              AddSpot({2, 10, 10, 100, 50, "b_enter", "b_leave", "", 0}) + " push.i 0\n ret\n";
  Run(PollingScript({{1, 10, 10, 100, 50, "a_enter", "a_leave", "", 0}}, "",
                    rebuild + Callback("b_enter", 21) + Callback("b_leave", 22)));
  Move(20, 20);
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{11, 21}));
  ASSERT_NE(GetThreadHotspots(FindThread(0)), nullptr);
  EXPECT_EQ(GetThreadHotspots(FindThread(0))->id, 2);
  EXPECT_EQ(GetThreadHotspots(FindThread(0))->next, nullptr);
}

TEST_F(HotspotTest, ACallbackKeyThatNamesNoFunctionIsReportedAndEndsTheRun) {
  EXPECT_EXIT(
      {
        TScriptErrorHooks err{};
        err.show_retry_error_box = [](std::string_view text) {
          std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
          return false;
        };
        err.abort_cleanup = [] {};
        SetScriptErrorHooks(err);
        Run(".entry main\nmain:\n push.i 0\n push.i 0\n push.i 0\n push.i 305419896\n push.i 50\n push.i 100\n"
            " push.i 10\n push.i 10\n push.i 1\n sys.d hotspot_add 9\n"
            "loop:\n sys.d hotspot_poll 0\n push.i 0\n sys.d wait 1\n jmp loop\n");
        Move(20, 20);
        for (int i = 0; i < 4; ++i) Tick();
      },
      testing::ExitedWithCode(255), "12345678");
}

TEST_F(HotspotTest, ThePollsResultIsZeroWhateverItsCallbackReturns) {
  const std::string enter = ".func a_enter a_enter_body\na_enter_body:\n push.i 11\n .word 0x8F1\n push.i 7\n ret\n";
  const std::string src = ".entry main\nmain:\n" + AddSpot({1, 10, 10, 100, 50, "a_enter", "", "", 0}) +
                          "loop:\n sys hotspot_poll 0\n st.set.i.d @r\n push.i 0\n sys.d wait 1\n jmp loop\n" + enter;
  Run(src);
  const i32 height = ThreadFrame(FindThread(0))->top;
  Move(20, 20);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(Tags(), (std::vector<i32>{11}));
  EXPECT_EQ(GetVariableIntByName("@r", -1), 0);
  EXPECT_EQ(ThreadFrame(FindThread(0))->top, height);
}

TEST_F(HotspotTest, MissingArgumentsOfAddReadAsZero) {
  EXPECT_EQ(Call("hotspot_add", {7, 1, 2}), 0);
  const THotspot* h = GetThreadHotspots(CurrentThread());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->id, 7);
  EXPECT_EQ(h->x, 1);
  EXPECT_EQ(h->y, 2);
  EXPECT_EQ(h->w, 0);
  EXPECT_EQ(h->h, 0);
  EXPECT_EQ(h->click, 0u);
  EXPECT_EQ(h->key_word, 0);
  EXPECT_EQ(Call("hotspot_poll", {99}), 0);
  EXPECT_EQ(Call("hotspot_clear"), 0);
  EXPECT_EQ(GetThreadHotspots(CurrentThread()), nullptr);
}

// Focus movement from the default region (key word -1) by one arrow key: where the pointer ends.
TEST_F(HotspotTest, FocusMovesToTheNearestCandidateInTheDirection) {
  struct Region {
    i32 id, x, y, w, h, key;
  };
  struct Case {
    const char* what;
    std::vector<Region> regions;  // the first is the default focus
    u32 vk;
    i32 px, py;                   // centre of the region that ends focused
  };
  const Case cases[] = {
      {"right, nearest of a row", {{1, 0, 0, 100, 40, -1}, {2, 300, 0, 100, 40, 'C'}, {3, 150, 0, 100, 40, 'B'}},
       VK_RIGHT, 200, 20},
      {"overlapping first, however far", {{1, 0, 0, 100, 40, -1}, {2, 150, 30, 100, 40, 'B'}, {3, 400, 0, 100, 40, 'C'}},
       VK_RIGHT, 450, 20},
      {"second pass for a small overlap", {{1, 0, 0, 100, 40, -1}, {2, 150, 30, 100, 40, 'B'}}, VK_RIGHT, 200, 50},
      {"second pass needs 16 beyond", {{1, 0, 0, 100, 40, -1}, {2, 10, 30, 100, 40, 'B'}}, VK_RIGHT, 50, 20},
      {"tie: the earlier", {{1, 0, 0, 100, 40, -1}, {2, 0, 100, 100, 40, 'B'}, {3, 0, 100, 80, 40, 'C'}}, VK_DOWN,
       50, 120},
      {"key word 0 is no candidate", {{1, 0, 0, 100, 40, -1}, {2, 150, 0, 100, 40, 0}, {3, 300, 0, 100, 40, 'C'}},
       VK_RIGHT, 350, 20},
      {"same id is no candidate", {{1, 0, 0, 100, 40, -1}, {1, 150, 0, 100, 40, 'B'}}, VK_RIGHT, 50, 20},
      {"left at the edge", {{1, 0, 0, 100, 40, -1}, {2, 150, 0, 100, 40, 'B'}}, VK_LEFT, 50, 20},
      {"up by numpad 8", {{1, 0, 100, 100, 40, -1}, {2, 20, 0, 100, 40, 'B'}}, VK_NUMPAD8, 70, 20},
      {"down by numpad 2 wide over narrow", {{1, 0, 0, 300, 40, -1}, {2, 200, 80, 60, 40, 'B'}}, VK_NUMPAD2, 230, 100},
  };
  Call("input_press_count");  // parks a thread; its list is emptied before each case
  for (const Case& c : cases) {
    FreeThreadHotspots(CurrentThread());
    for (i32& w : ThreadFrame(CurrentThread())->hotspot) w = 0;
    ResetInputState();
    for (const Region& r : c.regions) Call("hotspot_add", {r.id, r.x, r.y, r.w, r.h, 0, 0, 0, r.key});
    KeyDown(c.vk);
    EXPECT_EQ(IsPointerActive(), 0) << c.what;
    Call("hotspot_poll");
    EXPECT_EQ(GetPointerX(), c.px) << c.what;
    EXPECT_EQ(GetPointerY(), c.py) << c.what;
    KeyUp(c.vk);
  }
}

}  // namespace
}  // namespace quenor::inputtest
