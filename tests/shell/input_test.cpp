// The input table through the main window's hook, with the script clock set by the test: press
// and consume windows, the repeat filter, the key map, skip keys, modes, key lock, input off.
#include <functional>
#include <set>

#include "input_test_util.h"

namespace quenor::inputtest {
namespace {

class InputTest : public InputFixture {};

TEST_F(InputTest, PressAndConsumeWindowsFollowTheClock) {
  struct Case {
    u32 after;
    int pressed;
    bool consumed;
  };
  const Case cases[] = {{0, 1, true},   {14, 1, true},  {15, 0, true},  {16, 0, true},
                        {59, 0, true},  {60, 0, false}, {61, 0, false}};
  for (const Case& c : cases) {
    ResetInputState();
    At(5000);
    Key('A');  // down and up: only the press time remains
    At(5000 + c.after);
    SnapshotInputState();
    EXPECT_EQ(IsInputPressed('A'), c.pressed) << c.after;
    EXPECT_EQ(ConsumePress('A'), c.consumed ? 5000u : 0u) << c.after;
  }
  // A key still held counts however old its press is.
  ResetInputState();
  At(5000);
  KeyDown('A');
  At(9000);
  SnapshotInputState();
  EXPECT_EQ(IsInputPressed('A'), 1);
  EXPECT_EQ(ConsumePress('A'), 0u);
}

TEST_F(InputTest, AConsumedPressAnswersAgainInItsTickOnly) {
  At(7000);
  Key(VK_RETURN);
  At(7010);
  SnapshotInputState();
  EXPECT_EQ(ConsumePress(kInputDecide), 7000u);
  EXPECT_EQ(ConsumePress(kInputDecide), 7000u);  // the snapshot keeps it for this tick
  At(7020);
  SnapshotInputState();
  EXPECT_EQ(ConsumePress(kInputDecide), 0u);
}

TEST_F(InputTest, RepeatFilterSwallowsThreeQuickClicksAfterArming) {
  auto click = [&](u32 t) {
    At(t);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 20));
    Send(WM_LBUTTONUP, 0, MakeLParam(20, 20));
  };
  click(10000);  // the press after which the script arms the filter
  EXPECT_EQ(Call("input_repeat_guard"), 0);  // decide
  const int before = GetPressCount();
  struct Step {
    u32 t;
    bool recorded;
  };
  for (const Step& s : {Step{10100, false}, Step{10200, false}, Step{10300, false}, Step{10400, true}}) {
    const int n = GetPressCount();
    click(s.t);
    EXPECT_EQ(GetPressCount() - n, s.recorded ? 1 : 0) << s.t;
  }
  EXPECT_EQ(GetPressCount() - before, 1);

  // A press 400 ms after the last one passes and disarms: the next quick one passes too.
  ArmClickRepeatFilter(1);
  click(10800);
  click(10850);
  EXPECT_EQ(GetPressCount() - before, 3);

  // Armed for decide, a cancel press is not swallowed (and disarms the filter).
  EXPECT_EQ(Call("input_repeat_guard", {0, 1}), 0);
  At(11000);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(20, 20));
  click(11050);
  EXPECT_EQ(GetPressCount() - before, 5);
}

TEST_F(InputTest, SkipButtonPressGoesThroughTheFilter) {
  At(20000);
  const int before = GetPressCount();
  PressSkipButton();
  At(20005);
  SnapshotInputState();
  EXPECT_EQ(GetPressCount() - before, 1);
  EXPECT_EQ(ConsumePress(kInputExtra), 20000u);
  At(20010);
  Send(WM_MBUTTONUP, 0, MakeLParam(5, 5));  // nothing held
  SnapshotInputState();
  EXPECT_EQ(IsInputPressed(kInputExtra), 0);
  ArmClickRepeatFilter(4);
  At(20100);
  PressSkipButton();
  EXPECT_EQ(GetPressCount() - before, 1);  // swallowed
}

TEST_F(InputTest, EveryKeyRecordsTheCodesOfItsRow) {
  for (bool erase : {false, true}) {
    SetSpaceKeyRole(erase ? 1 : 0);
    for (int vk = 0; vk < 256; ++vk) {
      ResetInputState();
      SetEngineCapsLock(false);
      ClearLastKey();
      At(30000);
      const int before = GetPressCount();
      KeyDown(static_cast<u32>(vk));
      SnapshotInputState();
      const std::set<int> want = ExpectedCodes(vk, erase);
      EXPECT_EQ(PressedCodes(), want) << "vk " << vk;
      EXPECT_EQ(GetPressCount() - before, static_cast<int>(want.size())) << "vk " << vk;
      EXPECT_EQ(TakeLastKey(), vk);  // every key counts as the last key
      KeyUp(static_cast<u32>(vk));
      At(30020);  // past the press window: only held flags could still answer
      SnapshotInputState();
      EXPECT_TRUE(PressedCodes().empty()) << "vk " << vk;
    }
  }
  EXPECT_EQ(KeyMapRow(0x70), 0x200);  // function keys are marked and record nothing
  EXPECT_EQ(KeyMapRow(0x39), 0);
  EXPECT_EQ(KeyMapRow(256), 0);
}

TEST_F(InputTest, ShiftTabAndPageKeys) {
  At(40000);
  KeyDown(VK_SHIFT);
  KeyDown(VK_TAB);
  SnapshotInputState();
  EXPECT_EQ(PressedCodes(), (std::set<int>{0x10, 9, 129, 134, 136}));
  KeyUp(VK_TAB);
  KeyUp(VK_SHIFT);
  At(40100);
  SnapshotInputState();
  EXPECT_TRUE(PressedCodes().empty());
  // Page Up records 33, which the wheel-up readers see; the wheel sets no held flag.
  Key(VK_PRIOR);
  SnapshotInputState();
  EXPECT_EQ(Call("mouse_get_buttons"), 8);
  At(40200);
  const int before = GetPressCount();
  Send(WM_MOUSEWHEEL, static_cast<u64>(static_cast<u16>(-120)) << 16, 0);
  SnapshotInputState();
  EXPECT_EQ(PressedCodes(), (std::set<int>{34}));
  EXPECT_EQ(GetPressCount(), before);
  At(40300);
  SnapshotInputState();
  EXPECT_TRUE(PressedCodes().empty());
}

TEST_F(InputTest, SkipKeysSwitchTheSkipModes) {
  enum Start { kOff, kAuto, kSkipAll, kForced };
  struct Case {
    const char* name;
    const char* env;
    Start start;
    bool caps;
    bool disabled;
    bool lock;
    u32 key;
    // after the key goes down, then after it goes up: read skip, skip all, auto
    int down[3];
    int up[3];
  };
  const Case cases[] = {
      {"shift", "", kOff, false, false, false, VK_SHIFT, {1, 0, 0}, {0, 0, 0}},
      {"shift from auto", "", kAuto, false, false, false, VK_SHIFT, {1, 0, 0}, {0, 0, 1}},
      {"ctrl", "", kOff, false, false, false, VK_CONTROL, {0, 1, 0}, {0, 0, 0}},
      {"ctrl fast", "CTRLKEYDEF 1\n", kAuto, false, false, false, VK_CONTROL, {1, 0, 0}, {0, 0, 1}},
      {"caps ends skipping", "", kSkipAll, false, false, false, VK_CAPITAL, {0, 0, 0}, {0, 0, 0}},
      {"shift under caps", "", kOff, true, false, false, VK_SHIFT, {0, 0, 0}, {0, 0, 0}},
      {"shift under caps, input off", "", kOff, true, true, false, VK_SHIFT, {1, 0, 0}, {0, 0, 0}},
      {"forced", "", kForced, false, false, false, VK_SHIFT, {0, 1, 0}, {0, 1, 0}},
      {"enter ends skipping", "", kSkipAll, false, false, false, VK_RETURN, {0, 0, 0}, {0, 0, 0}},
      {"key lock", "", kOff, false, false, true, VK_CONTROL, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    UseEnv(c.env);
    ResetInputForTests();
    ResetInputState();
    SetFastModeFlgAR(1);  // the fast mode is read skip
    SetSkipMode(c.start == kAuto ? 3 : c.start == kSkipAll ? 4 : c.start == kForced ? 6 : 0);
    SetEngineCapsLock(c.caps);
    if (c.disabled) DisableInput();
    SetKeyLock(c.lock);
    auto state = [] { return std::vector<int>{IsSkipRead(), IsSkipAll(), IsAutoFlag()}; };
    KeyDown(c.key);
    EXPECT_EQ(state(), std::vector<int>(c.down, c.down + 3)) << c.name;
    KeyUp(c.key);
    EXPECT_EQ(state(), std::vector<int>(c.up, c.up + 3)) << c.name;
    EXPECT_EQ(IsForcedSkip(), c.start == kForced ? 1 : 0) << c.name;
  }
}

TEST_F(InputTest, CapsLockToggleIsTheEnginesAndFeedsTheSkipTest) {
  KeyDown(VK_CAPITAL);
  KeyUp(VK_CAPITAL);
  EXPECT_EQ(GetCapsLockToggle(), 1);
  KeyDown(VK_CAPITAL);
  KeyDown(VK_CAPITAL, true);  // auto-repeat does not toggle
  KeyUp(VK_CAPITAL);
  EXPECT_EQ(GetCapsLockToggle(), 0);
  SetCapsLockState(5);
  EXPECT_EQ(Call("capslock_get"), 1);
  EXPECT_EQ(Call("capslock_set", {0}), 0);
  EXPECT_EQ(GetCapsLockToggle(), 0);

  for (int mode : {0, 1}) {
    UseEnv("CAPSMODE " + std::to_string(mode) + "\n");
    SetCapsLockState(1);
    SnapshotInputState();
    EXPECT_EQ(IsCapsLockReadSkip(), mode == 0 ? 1 : 0);
    EXPECT_EQ(IsCapsLockAutoPlay(), mode == 1 ? 1 : 0);
    SetCapsLockState(0);
    EXPECT_EQ(IsCapsLockReadSkip(), mode == 0 ? 1 : 0);  // the snapshot, until the next tick
  }

  // The skip test reads the switch; with cancel held it ends read skip and turns Caps Lock off.
  UseEnv("CAPSMODE 0\n");
  SetCapsLockState(1);
  SetLineRead(1);
  SnapshotInputState();
  EXPECT_EQ(ShouldSkip(), 1);
  At(60000);
  KeyDown(VK_ESCAPE);
  SnapshotInputState();
  EXPECT_EQ(ShouldSkip(), 0);
  EXPECT_EQ(GetCapsLockToggle(), 0);
}

TEST_F(InputTest, KeyboardAndPointerModes) {
  struct Step {
    const char* what;
    std::function<void(InputTest*)> act;
    int active;
  };
  const Step steps[] = {
      {"start", [](InputTest*) {}, 1},
      {"letter", [](InputTest* t) { t->Key('A'); }, 1},
      {"enter", [](InputTest* t) { t->Key(VK_RETURN); }, 0},
      {"move", [](InputTest* t) { t->Move(100, 100); }, 1},
      {"arrow", [](InputTest* t) { t->Key(VK_LEFT); }, 0},
      {"button up where the pointer was", [](InputTest* t) { t->Send(WM_LBUTTONUP, 0, MakeLParam(100, 100)); }, 0},
      {"button up elsewhere", [](InputTest* t) { t->Send(WM_LBUTTONUP, 0, MakeLParam(101, 100)); }, 1},
      {"numpad 0 (cancel)", [](InputTest* t) { t->Key(VK_NUMPAD0); }, 0},
      {"right button", [](InputTest* t) { t->Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(101, 100)); }, 1},
  };
  for (const Step& s : steps) {
    s.act(this);
    EXPECT_EQ(IsPointerActive(), s.active) << s.what;
  }
}

TEST_F(InputTest, PointerPositionFollowsTheMessagesInsideTheGameArea) {
  Move(50, 60);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(50, 60));
  SnapshotInputState();
  EXPECT_EQ(GetPointerX(), 50);
  EXPECT_EQ(GetPointerY(), 60);
  EXPECT_EQ(IsInputPressed(kInputDecide), 1);
  EXPECT_EQ(NullWindow().captured, win_);
  // Outside the picture the buttons count as released and the position stays.
  Move(700, 60);
  At(200000);
  SnapshotInputState();
  EXPECT_EQ(IsInputPressed(kInputDecide), 0);
  EXPECT_EQ(GetPointerX(), 50);
  Send(WM_LBUTTONUP, 0, MakeLParam(50, 60));
  EXPECT_EQ(NullWindow().captured, 0u);

  // The recorded pointer moves alone; -10000 brings it back to the real one.
  SetPointerPosition(300, 200);
  EXPECT_EQ(GetPointerX(), 300);
  EXPECT_EQ(Call("mouse_get_y"), 200);
  EXPECT_EQ(Call("SetPointerPosition", {-10000, 7}), 0);
  EXPECT_EQ(Call("mouse_get_x"), 50);
  EXPECT_EQ(Call("mouse_get_y"), 60);
  EXPECT_TRUE(NullWindow().warps.empty());
  EXPECT_EQ(Call("WarpPointer", {120, 90}), 0);
  EXPECT_EQ(Call("WarpPointer", {-10000, 0}), 0);
  ASSERT_EQ(NullWindow().warps.size(), 2u);
  EXPECT_EQ(NullWindow().warps[0].x, 120);
  EXPECT_EQ(NullWindow().warps[1].x, 50);
  EXPECT_EQ(NullWindow().warps[1].y, 60);

  // In the client while the window follows the pointer and the cursor is over the picture.
  NullWindow().cursor = {10, 10};
  EXPECT_EQ(Call("IsPointerInClient"), 1);
  NullWindow().cursor = {-3, 10};
  EXPECT_EQ(Call("IsPointerInClient"), 0);
  NullWindow().cursor = {10, 10};
  Send(WM_MOUSELEAVE);
  EXPECT_EQ(Call("IsPointerInClient"), 0);
}

TEST_F(InputTest, GameCoordinatesFollowThePicturesPlaceAndScale) {
  SetPresentScale(1280, 960, 2.0, 2.0);
  SetPresentOffset(100, 50);
  Move(140, 90);
  SnapshotInputState();
  EXPECT_EQ(Call("mouse_get_x"), 20);
  EXPECT_EQ(Call("mouse_get_y"), 20);
  EXPECT_EQ(Call("WarpPointer", {10, 30}), 0);
  ASSERT_EQ(NullWindow().warps.size(), 1u);
  EXPECT_EQ(NullWindow().warps[0].x, 120);
  EXPECT_EQ(NullWindow().warps[0].y, 110);
  EXPECT_EQ(Call("mouse_get_x"), 10);
  // Left of the picture's origin lies outside it: the position stays.
  Move(-1 & 0xFFFF, 90);
  SnapshotInputState();
  EXPECT_EQ(Call("mouse_get_x"), 10);
}

TEST_F(InputTest, KeyLockRecordsNothingAndKeepsAltFromTheMenu) {
  EXPECT_EQ(Call("key_input_lock"), 1);
  EXPECT_EQ(Call("key_input_lock"), 0);
  const int before = GetPressCount();
  At(70000);
  KeyDown('A');
  KeyDown(VK_RETURN);
  SnapshotInputState();
  EXPECT_TRUE(PressedCodes().empty());
  EXPECT_EQ(GetPressCount(), before);
  EXPECT_EQ(SendWindowMessage(win_, WM_SYSKEYDOWN, VK_MENU, 1 | (i64{1} << 29)), 1);  // claimed
  EXPECT_EQ(Call("input_reset"), 0);
  EXPECT_EQ(IsKeyLockOn(), 0);
  EXPECT_EQ(SendWindowMessage(win_, WM_SYSKEYDOWN, VK_MENU, 1 | (i64{1} << 29)), 0);
}

TEST_F(InputTest, DisabledInputEmptiesTheSnapshotButTheHookKeepsRecording) {
  i32 delivered = 0;
  static i32* g_delivered;
  g_delivered = &delivered;
  TInputShellHooks hooks;
  hooks.get_delivered_request = [] { return *g_delivered; };
  SetInputShellHooks(hooks);
  At(80000);
  EXPECT_EQ(Call("input_disable"), -1);
  EXPECT_EQ(Call("input_disable"), 0);
  SetCapsLockState(1);
  KeyDown(VK_RETURN);
  SnapshotInputState();
  EXPECT_EQ(IsInputPressed(kInputDecide), 0);
  EXPECT_EQ(ConsumePress(kInputDecide), 0u);
  EXPECT_EQ(IsCapsLockReadSkip(), 0);
  // While a system request is handled the input counts as on.
  delivered = 1;
  EXPECT_EQ(IsInputDisabled(), 0);
  delivered = 0;
  EXPECT_EQ(Call("input_enable"), 0);
  SnapshotInputState();
  EXPECT_EQ(IsInputPressed(kInputDecide), 1);
  EXPECT_EQ(IsCapsLockReadSkip(), 1);
}

TEST_F(InputTest, FocusChangesReleaseHeldCodes) {
  At(90000);
  KeyDown(VK_SHIFT);
  KeyDown(VK_DOWN);
  EXPECT_TRUE(IsKeyHeld(VK_SHIFT));
  Send(WM_KILLFOCUS);
  At(90100);
  SnapshotInputState();
  EXPECT_TRUE(PressedCodes().empty());
  EXPECT_FALSE(IsKeyHeld(VK_SHIFT));
  EXPECT_EQ(Call("key_async_state", {VK_SHIFT}), 0);
  KeyDown(VK_SHIFT);
  EXPECT_EQ(Call("key_async_state", {VK_SHIFT}), -32768);
  KeyDown(0x7F);
  EXPECT_EQ(Call("key_async_state", {300}), -32768);  // clamped to 127
  KeyUp(0x7F);
  EXPECT_EQ(Call("key_async_state", {300}), 0);
}

}  // namespace
}  // namespace quenor::inputtest
