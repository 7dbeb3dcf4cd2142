// The request state machine, the request step, the quick-save ring, the system-mode calls and
// the function keys as the command hook turns them into requests.
#include <fstream>

#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/command_hook.h"
#include "shell/hotspot.h"
#include "shell/menus.h"
#include "shell/requests.h"
#include "shell/startup.h"
#include "shell/syscall_modules.h"
#include "shell_test_util.h"
#include "vm/events.h"

namespace quenor::shelltest {
namespace {

// Drives engine requests from a key press or a posted code to the event they raise, without
// running a script. A key goes through the command hook and leaves one pending request, the
// request step delivers it, and system_mode_enter and system_mode_leave mark it as handled and
// finished. An event shows up as a frame pushed on the main thread, so the tests read the frames
// after a step and then unwind them. Services must be set before the key or post that needs them,
// and a changed env counts after the hook has been reset.
struct NamedEvent {
  u32 key;
  const char* name;
};
// An entry's position is its identity: SetUp() hooks entry k at code + 16 + 4k and Fired()
// searches for the same address, so "save" (k = 1) stands at code + 20 and "busy" (k = 11) at code
// + 60. Both places must keep the same formula.
constexpr NamedEvent kEvents[] = {
    {kEventLoadScreen, "load"},   {kEventSaveScreen, "save"},       {kEventEditorKey, "editor"},
    {kEventFullScreen, "full"},   {kEventWindowed, "window"},        {kEventWideMode, "wide"},
    {kEventCloseRequest, "close"}, {kEventNextChoice, "next"},       {kEventPrevChoice, "prev"},
    {kEventHelpKey, "help"},      {kEventConfig, "config"},         {kEventBusyRequest, "busy"},
};

// Every engine event has a hook in the main thread; what fired is read from the frames the
// events gave the thread.
class RequestTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetRequestServicesForTests();
    ResetCommandHookForTests();
    ResetWindowMenuForTests();
    ClearSyscallRegistrations();
    RegisterAllSyscalls();
    StartThread();
    for (size_t i = 0; i < std::size(kEvents); ++i) AddEventHook(kEvents[i].key, obj_->code + 16 + 4 * i, false);
    SetSaveRootForTests(dir_, dir_);
    // The VM asks for the save root through this hook, which answers with the root set just above,
    // so both sides use dir_.
    TVmSettingsHooks vm;
    vm.get_save_root = [] { return GetSaveRootHost(); };
    SetVmSettingsHooks(vm);
  }
  void TearDown() override {
    ReleaseEventAll();
    ResetRequestServicesForTests();
    ResetCommandHookForTests();
    ResetStartupStateForTests();
    ShellTest::TearDown();
  }
  // The events raised since the last call, in order; the thread is put back as it was.
  std::vector<std::string> Fired() {
    std::vector<std::string> out;
    TScriptThread* t = CurrentThread();
    // Frame 0 is the thread's own; the frames above it were pushed by events, the oldest first,
    // which gives the order of the result.
    for (i32 i = 1; i <= t->frame_index; ++i)
      for (size_t k = 0; k < std::size(kEvents); ++k)
        if (t->frames[i].ip == obj_->code + 16 + 4 * k) out.push_back(kEvents[k].name);
    // The values above frame 0's top came with the event frames and must be released before
    // frame_index drops and they go out of reach. With no event both ends are the same frame's top
    // and the loop does nothing.
    for (i32 s = t->frames[0].top; s < t->frames[t->frame_index].top; ++s) ReleaseValue(&t->stack[s]);
    t->frame_index = 0;
    SelectThread(t);
    return out;
  }
  // The interpreter loop's request step.
  i32 Step() {
    // The busy event comes first, as it concerns a request that has to stay pending behind a
    // handled one. The result is 0 except where a quick load starts, which gives -1.
    RaiseBusyRequestEvent();
    return RunPendingRequest();
  }
  void Key(u32 vk) { MainCommandHook(1, WM_KEYDOWN, vk, 0); }
  // These are static because the service lambdas capture nothing. They outlive a test, so one that
  // changes them has to put them back.
  static inline i32 can_save = 1;
  static inline i32 input_disabled = 0;
};

using V = std::vector<std::string>;

// Follows one code through its three places: the step moves it from pending to delivered,
// system_mode_enter from delivered to handled, and system_mode_leave clears it.
TEST_F(RequestTest, SaveScreenTwiceThenLoadWaitsForTheLeave) {
  TCommandHookServices hs;
  hs.can_save_now = [] { return can_save; };
  SetCommandHookServices(hs);
  // F2 opens the save screen at the next request step.
  Key(VK_F2);
  EXPECT_EQ(GetPendingRequest(), kRequestSaveScreen);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{"save"});
  EXPECT_EQ(GetDeliveredRequest(), kRequestSaveScreen);
  // The script takes it up.
  Call("system_mode_enter");
  EXPECT_EQ(GetHandledRequest(), kRequestSaveScreen);
  EXPECT_EQ(GetDeliveredRequest(), 0);
  // F2 again while it is handled: ignored altogether.
  Key(VK_F2);
  // The repeated code is dropped when posted, so the step below has nothing to announce and not
  // even "busy" fires.
  EXPECT_EQ(GetPendingRequest(), 0);
  EXPECT_FALSE(IsRequestArrived());
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{});
  // F3 waits and is announced to the script.
  Key(VK_F3);
  EXPECT_EQ(GetPendingRequest(), kRequestLoadScreen);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{"busy"});
  // The announcement does not use the request up; it has to survive until the leave, or the F3
  // press would be lost.
  EXPECT_EQ(GetPendingRequest(), kRequestLoadScreen);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{});  // announced once
  Call("system_mode_leave");
  EXPECT_EQ(GetHandledRequest(), 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{"load"});
  EXPECT_EQ(GetDeliveredRequest(), kRequestLoadScreen);
  // F2 is refused while saving is off.
  can_save = 0;
  Key(VK_F2);
  EXPECT_EQ(GetPendingRequest(), 0);
  can_save = 1;
  // Entering without a delivered request marks it as 9999.
  Call("system_mode_leave");
  // The leave just before also drops the delivered load request. Without it this enter would take
  // that request up and the handled code would be the load screen's.
  Call("system_mode_enter");
  EXPECT_EQ(GetHandledRequest(), kRequestEnteredWithoutDelivery);
}

TEST_F(RequestTest, APressBeforeTheStepDropsThePendingRequest) {
  Key(VK_F3);
  EXPECT_EQ(GetPendingRequest(), kRequestLoadScreen);
  EXPECT_TRUE(IsRequestArrived());
  DropPendingRequest();
  EXPECT_EQ(GetPendingRequest(), 0);
  EXPECT_FALSE(IsRequestArrived());
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{});
  // A newer request replaces the pending one.
  Key(VK_F3);
  Key(VK_F12);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{"help"});
}

TEST_F(RequestTest, WhileInputIsDisabledOnlyTheScreenAndCloseRequestsPass) {
  TRequestServices rs;
  rs.is_input_disabled = [] { return input_disabled; };
  SetRequestServices(rs);
  const struct {
    i32 code;
    const char* event;
  } codes[] = {{1, "load"},    {3, "save"},    {91, "editor"}, {92, "full"},  {93, "window"}, {94, "wide"},
               {95, "close"},  {96, "next"},   {97, "prev"},   {98, "help"},  {99, "config"}};
  // The pass with input enabled comes last, so input_disabled is 0 again for the post of code 50
  // and for later tests.
  for (i32 disabled : {1, 0}) {
    input_disabled = disabled;
    for (const auto& c : codes) {
      PostRequestIfAccepted(c.code);
      // Codes 91 and 96 in the table lie just outside the range 92 to 95 and so test both of its
      // ends.
      const bool passes = !disabled || (c.code >= 92 && c.code <= 95);
      EXPECT_EQ(GetPendingRequest(), passes ? c.code : 0) << c.code << " disabled " << disabled;
      // Nothing enters system mode here, so no code is ever handled and each step can deliver at
      // once, leaving the pending place empty for the next code.
      EXPECT_EQ(Step(), 0);
      EXPECT_EQ(Fired(), passes ? V{c.event} : V{}) << c.code << " disabled " << disabled;
    }
  }
  // Codes 7 to 90 are delivered without doing anything.
  PostRequestIfAccepted(50);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Fired(), V{});
  EXPECT_EQ(GetDeliveredRequest(), 50);
}

TEST_F(RequestTest, ZebMenuMovesTheFunctionKeys) {
  const struct {
    u32 in, out;
  } remap[] = {{VK_F1, VK_F12}, {VK_F2, VK_F4}, {VK_F3, VK_F9}, {VK_F4, VK_F2},  {VK_F5, VK_F3},
               {VK_F12, VK_F10}, {VK_F6, VK_F6}, {VK_F9, VK_F9}, {VK_F11, VK_F11}, {'C', 'C'}};
  // The function is called directly and needs no ZEBMENU line. The first six keys move, the last
  // four come back unchanged.
  for (const auto& r : remap) EXPECT_EQ(RemapZebKey(r.in), r.out) << r.in;

  TCommandHookServices hs;
  hs.can_save_now = [] { return 1; };
  SetCommandHookServices(hs);
  // Under ZEBMENU 1, F4 becomes F2 and saves, while F2 becomes F4 and does nothing. F9 raises
  // "prev", yet F3, which is moved to F9, does not: "prev" depends on the key pressed, not on the
  // remapped one.
  const struct {
    const char* env;
    u32 key;
    const char* event;  // null: nothing
  } keys[] = {
      {"ZEBMENU 1\n", VK_F4, "save"},    {"ZEBMENU 1\n", VK_F5, "load"},  {"ZEBMENU 1\n", VK_F9, "prev"},
      {"ZEBMENU 1\n", VK_F1, "help"},    {"ZEBMENU 1\n", VK_F2, nullptr}, {"ZEBMENU 1\n", VK_F12, nullptr},
      {"ZEBMENU 1\n", VK_F3, nullptr},   {"ZEBMENU 1\nNOCONFIG 1\n", VK_F3, "config"},
      {"", VK_F2, "save"},               {"", VK_F3, "load"},            {"", VK_F12, "help"},
      {"", VK_F9, nullptr},              {"NOCONFIG 1\n", VK_F9, "config"},
      {"NOCONFIG 1\nFNDISABLE 1\n", VK_F9, nullptr},
  };
  for (const auto& k : keys) {
    UseEnv(k.env);
    // The hook is reset after the env changes so that it starts under the new settings; the
    // services are then set again.
    ResetCommandHookForTests();
    SetCommandHookServices(hs);
    Key(k.key);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Fired(), k.event ? V{k.event} : V{}) << k.env << " key " << k.key;
  }
}

TEST_F(RequestTest, FunctionKeysSetTheSkipModes) {
  static int presses = 0;
  TCommandHookServices hs;
  hs.press_skip_button = [] { ++presses; };
  SetCommandHookServices(hs);
  Key(VK_F6);
  // The skip keys act inside the hook, so no Step() is needed. Each of the three also presses the
  // skip button, hence the count of 3.
  EXPECT_EQ(IsAutoMode(), 1);
  Key(VK_F7);
  EXPECT_TRUE(IsSkipRead());
  Key(VK_F8);
  EXPECT_TRUE(IsSkipAll());
  EXPECT_EQ(presses, 3);
  UseEnv("FNDISABLE 1\n");
  ResetCommandHookForTests();
  SetCommandHookServices(hs);
  // Clears the mode left by the keys above, so that a 0 below shows that the disabled key did
  // nothing.
  SetSkipMode(0);
  Key(VK_F6);
  EXPECT_EQ(IsAutoMode(), 0);
  EXPECT_EQ(presses, 3);
}

TEST_F(RequestTest, QuickSavesFormARingOfEight) {
  static std::vector<std::string> written;
  written.clear();
  TRequestServices rs;
  // Stands in for the file write and records the path, so the ring is checked by names alone.
  rs.write_save_file = [](const char* path) {
    written.push_back(path);
    return true;
  };
  SetRequestServices(rs);
  // Nine saves are one more than the ring holds: the number is (QuickNum + 1) % 8, so after 7
  // comes 0, and the ninth save reuses 1.
  for (int i = 0; i < 9; ++i) {
    PostRequestIfAccepted(kRequestQuickSave);
    EXPECT_EQ(Step(), 0);
  }
  const V ring = {"1", "2", "3", "4", "5", "6", "7", "0", "1"};
  ASSERT_EQ(written.size(), ring.size());
  for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(written[i], "savedata\\quenor_quick" + ring[i] + ".sav");
  EXPECT_EQ(ReadInt("QuickNum", -1), 1);
  ASSERT_EQ(boxes_.Records().size(), 9u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("クイックセーブしました"));
  // With the confirmation on, No writes nothing; a negative QuickNum keeps C's remainder.
  WriteInt("QuicksaveFailsafe", 1);
  // The next number is (-3 + 1) % 8 = -2. The refused save must not move QuickNum, or the accepted
  // one would be named -1.
  WriteInt("QuickNum", -3);
  boxes_.PushAnswer(kBoxResultNo);
  PostRequestIfAccepted(kRequestQuickSave);
  Step();
  EXPECT_EQ(written.size(), 9u);
  boxes_.PushAnswer(kBoxResultYes);
  PostRequestIfAccepted(kRequestQuickSave);
  Step();
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written.back(), "savedata\\quenor_quick-2.sav");
}

TEST_F(RequestTest, QuickLoadChecksTheFileBeforeLoading) {
  static std::string load_path;
  load_path.clear();
  TRequestServices rs;
  rs.set_load_path = [](const char* p) { load_path = p; };
  SetRequestServices(rs);
  WriteInt("QuickloadFailsafe", 0);
  // A quick load takes QuickNum as it stands, the last slot written, so 4 means quick4 and not
  // quick5.
  WriteInt("QuickNum", 4);
  std::filesystem::create_directories(dir_ + "/savedata");
  struct Case {
    const char* contents;  // null: no file
    const char* notice;    // null: the load starts
  } cases[] = {
      {nullptr, "クイックセーブされていません"},
      {"NotASaveFile....", "ロードに失敗しました"},
      {"QuenorSav", "ロードに失敗しました"},
      {"QuenorSavV1.103\0rest", nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/savedata/quenor_quick4.sav";
    std::filesystem::remove(path);
    RefreshHostDirCache();
    // The sound contents hold a NUL after 15 characters, where strlen would stop; 20 bytes take in
    // the NUL and the "rest" behind it.
    if (c.contents) std::ofstream(path, std::ios::binary).write(c.contents, c.notice ? std::strlen(c.contents) : 20);
    boxes_.Clear();
    load_path.clear();
    PostRequestIfAccepted(kRequestQuickLoad);
    EXPECT_EQ(Step(), c.notice ? 0 : -1);
    if (c.notice) {
      ASSERT_EQ(boxes_.Records().size(), 1u);
      EXPECT_EQ(boxes_.Records()[0].text, SJ(c.notice));
      EXPECT_EQ(load_path, "");
    } else {
      EXPECT_TRUE(boxes_.Records().empty());
      EXPECT_EQ(load_path, "savedata\\quenor_quick4.sav");
    }
  }
  // The confirmation's No ends the request.
  WriteInt("QuickloadFailsafe", 2);
  boxes_.Clear();
  boxes_.PushAnswer(kBoxResultNo);
  load_path.clear();
  // The sound file of the last case is still on disk, so the empty path below is due to the No and
  // not to a failed check.
  PostRequestIfAccepted(kRequestQuickLoad);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(load_path, "");
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, SJ("クイックロードします。よろしいですか？"));
}

TEST_F(RequestTest, SystemModeParksTheHotspotListAndPutsItBack) {
  auto list = [](i32 id) {
    // Zeroed memory leaves every field but id at 0, so the list is a single entry.
    auto* h = static_cast<THotspot*>(std::calloc(1, sizeof(THotspot)));
    h->id = id;
    return h;
  };
  THotspot* game = list(1);
  CurrentThread()->hotspot_list = game;
  Call("system_mode_enter");
  EXPECT_EQ(CurrentThread()->hotspot_list, nullptr);
  CurrentThread()->hotspot_list = list(2);  // made by the system screen, freed at the leave
  Call("system_mode_leave");
  // The same pointer must come back: the game's list is set aside and returned, not copied.
  EXPECT_EQ(CurrentThread()->hotspot_list, game);
  // A reset while a list is parked frees it with the rest of the request state.
  Call("system_mode_enter");
  EXPECT_EQ(CurrentThread()->hotspot_list, nullptr);
  ClearRequestState();
  EXPECT_EQ(GetHandledRequest(), 0);
  // The parked list is already freed, so this leave must find nothing to put back; restoring the
  // old pointer would leave the thread with a dangling list.
  Call("system_mode_leave");
  EXPECT_EQ(CurrentThread()->hotspot_list, nullptr);
}

}  // namespace
}  // namespace quenor::shelltest
