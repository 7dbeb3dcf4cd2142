// The main window's hook chain, pump, title and clipboard on the null window.
#include "files/main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "files/boxes.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/ipc.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace quenor {
namespace {

// Drives MainWindowProc on the null window and checks the way of a message: sent directly, or
// posted and then pumped, it goes through the registered hooks in order and, if none claims it, on
// to the default handling. Hooks are plain function pointers, so their script and their log are
// globals: Hook<N> appends a Call to g_calls and obeys g_behaviour[N]. The fixture resets both and
// makes one main window with no hooks. Tests in which the process ends run their body in a child
// process. The rest cover the caption, the clipboard, the hook slots and calls from worker
// threads.
struct Call {
  int hook;
  u32 msg;
  u64 wParam;
  i64 lParam;
};
// Grows over successive messages until it is cleared, so a size check counts the calls since the
// last clear.
std::vector<Call> g_calls;
// What each hook does with the next message: claim it, and which result to set (-1: none).
struct Behaviour {
  // Returned by the hook as it stands; nonzero claims the message.
  int claim = 0;
  i32 set_result = -1;
};
// Indexed by the hook's template number, so N must stay below 8.
Behaviour g_behaviour[8];

// Each N makes a function with its own address, which is how the hook table tells them apart.
template <int N>
int Hook(WindowId, u32 msg, u64 wParam, i64 lParam) {
  g_calls.push_back({N, msg, wParam, lParam});
  // 0 is a result like any other; only a negative value leaves the result unset.
  if (g_behaviour[N].set_result >= 0) {
    EXPECT_EQ(SetHookResult(g_behaviour[N].set_result), g_behaviour[N].set_result);
  }
  return g_behaviour[N].claim;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowBackend(nullptr);
    ResetWindowLayer();
    ClearMessageHooks();
    // A fresh object drops the clipboard, the translated list and clipboard_fails, which would
    // otherwise make copies fail in the next test.
    NullWindow() = NullWindowBackend{};
    g_calls.clear();
    for (auto& b : g_behaviour) b = Behaviour{};
    WindowDesc d;
    d.title = "game";
    d.main = true;
    d.proc = &MainWindowProc;
    win_ = CreateAppWindow(d);
    SetMainWindow(win_);
  }
  void TearDown() override {
    // The id is given up before the reset of the layer that issued it.
    SetMainWindow(0);
    ResetWindowLayer();
    ClearMessageHooks();
    // Done here rather than in the timer tests, so that real time also returns when an ASSERT
    // leaves a test early.
    UseTestClock(false);
  }
  WindowId win_ = 0;
};

// With at least one claim the answer is the last result set by any hook, or 0 if none was set.
// With no claim the default procedure answers.
TEST_F(MainWindowTest, ClaimsAreOredAndTheLastSetResultWins) {
  struct Case {
    const char* name;
    Behaviour a, b, c;
    i64 expected;
  };
  // Third row traced: hook 0 claims and sets 5, hook 1 does nothing, hook 2 claims and overwrites
  // the 5 with 9.
  const Case cases[] = {
      {"none claims: default result", {0, -1}, {0, -1}, {0, -1}, HTCLIENT},
      {"one claims without a result", {0, -1}, {1, -1}, {0, -1}, 0},
      {"two claim, the later result wins", {1, 5}, {0, -1}, {1, 9}, 9},
      {"a result set by a hook that does not claim counts", {0, 4}, {1, -1}, {0, -1}, 4},
      {"a result without any claim is ignored", {0, 4}, {0, -1}, {0, -1}, HTCLIENT},
  };
  ASSERT_EQ(AddMessageHook(&Hook<0>), 0);
  ASSERT_EQ(AddMessageHook(&Hook<1>), 0);
  ASSERT_EQ(AddMessageHook(&Hook<2>), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    g_behaviour[0] = c.a;
    g_behaviour[1] = c.b;
    g_behaviour[2] = c.c;
    // WM_NCHITTEST suits this because its default answer, HTCLIENT, is not 0 and so differs from a
    // claim without a result.
    EXPECT_EQ(SendWindowMessage(win_, WM_NCHITTEST, 0, 0), c.expected);
    // Every hook is called, in registration order, also after one has claimed.
    ASSERT_EQ(g_calls.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_calls[i].hook, i);
  }
}

TEST_F(MainWindowTest, AddAndRemoveKeepTheSlotsPacked) {
  EXPECT_EQ(AddMessageHook(&Hook<0>), 0);
  EXPECT_EQ(AddMessageHook(&Hook<1>), 0);
  EXPECT_EQ(AddMessageHook(&Hook<0>), 1);  // already there: stored once
  EXPECT_EQ(AddMessageHook(&Hook<2>), 0);
  // Removal closes the gap: 0, 1, 2 becomes 0, 2. Adding 1 again below gives 0, 2, 1, the order
  // the message then shows.
  EXPECT_EQ(RemoveMessageHook(&Hook<1>), 0);
  EXPECT_EQ(RemoveMessageHook(&Hook<1>), 1);
  EXPECT_EQ(RemoveMessageHook(&Hook<3>), 1);
  EXPECT_EQ(AddMessageHook(&Hook<1>), 0);  // goes after the others
  SendWindowMessage(win_, WM_USER, 0, 0);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].hook, 0);
  EXPECT_EQ(g_calls[1].hook, 2);
  EXPECT_EQ(g_calls[2].hook, 1);
}

// 256 distinct hooks fill the table; the 257th is refused and never called.
int g_many_calls = 0;
// The bodies are all alike, so the test relies on different functions having different addresses;
// a linker set to fold equal functions would make them look like repeated adds.
template <int N>
int Counted(WindowId, u32, u64, i64) {
  ++g_many_calls;
  return 0;
}
// The comma fold runs left to right, so results[i] belongs to Counted<i>.
template <int... I>
void AddAll(std::integer_sequence<int, I...>, std::vector<int>* results) {
  (results->push_back(AddMessageHook(&Counted<I>)), ...);
}

TEST_F(MainWindowTest, TheTwoHundredFiftySeventhHookIsRefused) {
  std::vector<int> results;
  AddAll(std::make_integer_sequence<int, 257>{}, &results);
  ASSERT_EQ(results.size(), 257u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(results[i], 0) << i;
  EXPECT_EQ(results[256], 1);
  g_many_calls = 0;
  SendWindowMessage(win_, WM_USER, 0, 0);
  EXPECT_EQ(g_many_calls, 256);
  // A freed slot takes a hook again.
  EXPECT_EQ(RemoveMessageHook(&Counted<7>), 0);
  // Counted<256> is the hook refused above, so the refusal came from the full table and not from
  // the hook.
  EXPECT_EQ(AddMessageHook(&Counted<256>), 0);
}

// Logs itself as hook 0 through Hook<0>, then leaves the table while the message is still being
// handed round.
int SelfRemovingHook(WindowId w, u32 msg, u64 wp, i64 lp) {
  Hook<0>(w, msg, wp, lp);
  RemoveMessageHook(&SelfRemovingHook);
  return 0;
}

// The slots start as self, 1, 2. Slot 0 removes itself, 1 moves into slot 0, and the walk goes on
// at slot 1, where 2 now stands. Hook 1 misses this message only; the next one reaches both.
TEST_F(MainWindowTest, AHookRemovingItselfSkipsTheOneMovingIntoItsSlot) {
  AddMessageHook(&SelfRemovingHook);
  AddMessageHook(&Hook<1>);
  AddMessageHook(&Hook<2>);
  SendWindowMessage(win_, WM_USER, 0, 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].hook, 0);
  EXPECT_EQ(g_calls[1].hook, 2);
  g_calls.clear();
  SendWindowMessage(win_, WM_USER, 0, 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].hook, 1);
}

// The outer message's result survives a message dispatched from inside a hook.
i64 g_inner_result = 0;
// Sets 7 before sending the inner message, whose handling sets 5. With a single shared result the
// outer send would return 5.
int NestingHook(WindowId w, u32 msg, u64, i64) {
  if (msg == WM_USER) {
    SetHookResult(7);
    g_inner_result = SendWindowMessage(w, WM_USER + 1, 0, 0);
    return 1;
  }
  if (msg == WM_USER + 1) {
    SetHookResult(5);
    return 1;
  }
  return 0;
}

TEST_F(MainWindowTest, NestedDispatchKeepsTheOuterResult) {
  AddMessageHook(&NestingHook);
  EXPECT_EQ(SendWindowMessage(win_, WM_USER, 0, 0), 7);
  EXPECT_EQ(g_inner_result, 5);
  // Results do not leak into the next message either.
  EXPECT_EQ(SendWindowMessage(win_, WM_NCHITTEST, 0, 0), HTCLIENT);
}

// The wParams number the messages, so the log shows which came through. 0xC000 and 0xFFFF are the
// two ends of the registered range and are dropped; 0xBFFF lies just below it and is dispatched.
TEST_F(MainWindowTest, ThePumpDispatchesInOrderAndDropsRegisteredMessages) {
  AddMessageHook(&Hook<0>);
  PostWindowMessage(win_, WM_USER, 1, 0);
  PostWindowMessage(win_, 0xC000, 2, 0);
  PostWindowMessage(win_, 0xFFFF, 3, 0);
  PostWindowMessage(win_, 0xBFFF, 4, 0);
  PostWindowMessage(win_, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(ProcessPendingMessages(), 5);  // the dropped ones were handled too
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].wParam, 1u);
  EXPECT_EQ(g_calls[1].wParam, 4u);
  EXPECT_EQ(g_calls[2].msg, WM_KEYDOWN);
  // Every message taken is translated, dispatched or not.
  EXPECT_EQ(NullWindow().translated.size(), 5u);
  TMsg m;
  // The dropped messages have left the queue as well, so nothing is left to take.
  EXPECT_FALSE(PeekWindowMessage(&m));
  EXPECT_EQ(ProcessPendingMessages(), 0);
}

TEST_F(MainWindowTest, TimersTickThroughThePumpAndMerge) {
  UseTestClock(true);
  SetTestClock(1000);
  AddMessageHook(&Hook<0>);
  EXPECT_EQ(SetWindowTimer(win_, 3, 100), 3u);
  ProcessPendingMessages();
  EXPECT_TRUE(g_calls.empty());
  // The timer was first due at 1100 and the clock now reads 1350, yet the missed periods merge
  // into one WM_TIMER.
  AdvanceTestClock(350);  // several periods late: one tick
  ProcessPendingMessages();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].msg, WM_TIMER);
  EXPECT_EQ(g_calls[0].wParam, 3u);
  // Another period has passed by 1450, but the timer is killed before the pump looks, so no late
  // tick arrives.
  AdvanceTestClock(100);
  EXPECT_TRUE(KillWindowTimer(win_, 3));
  ProcessPendingMessages();
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(KillWindowTimer(win_, 3));
}

// The default procedure sends SC_KEYMENU back through the window procedure, so the hook can log
// it. Another key pressed while Alt is down stops the release of Alt from opening the menu.
TEST_F(MainWindowTest, UnclaimedAltKeysOpenTheMenuThroughTheDefaultProcedure) {
  AddMessageHook(&Hook<0>);
  // Bits of a key message's lParam: 29 says Alt is held, 30 that the key was already down, 31 that
  // it is being released. The 1 added in the cases is the repeat count.
  const i64 alt = 1LL << 29, up = (1LL << 30) | (1LL << 31);
  struct Case {
    const char* name;
    std::vector<TMsg> keys;
    std::vector<i64> keymenu;  // lParam of each SC_KEYMENU expected
  };
  // An lParam of 0 means the menu bar alone; a letter arrives in lower case, so 'F' gives 'f'. Key
  // repeats must not add a second command, and Alt with Enter gives none.
  const Case cases[] = {
      {"Alt alone", {{0, WM_SYSKEYDOWN, VK_MENU, alt | 1}, {0, WM_SYSKEYUP, VK_MENU, up | 1}}, {0}},
      {"Alt held with repeats", {{0, WM_SYSKEYDOWN, VK_MENU, alt | 1}, {0, WM_SYSKEYDOWN, VK_MENU, alt | (1LL << 30) | 1},
                                 {0, WM_SYSKEYUP, VK_MENU, up | 1}}, {0}},
      {"Alt with a letter", {{0, WM_SYSKEYDOWN, VK_MENU, alt | 1}, {0, WM_SYSKEYDOWN, 'F', alt | 1},
                             {0, WM_SYSKEYUP, 'F', alt | up | 1}, {0, WM_SYSKEYUP, VK_MENU, up | 1}}, {'f'}},
      {"Alt with Enter", {{0, WM_SYSKEYDOWN, VK_MENU, alt | 1}, {0, WM_SYSKEYDOWN, VK_RETURN, alt | 1},
                          {0, WM_SYSKEYUP, VK_MENU, up | 1}}, {}},
      {"F10", {{0, WM_SYSKEYDOWN, VK_F10, 1}, {0, WM_SYSKEYUP, VK_F10, up | 1}}, {0}},
      {"a plain key", {{0, WM_KEYDOWN, 'F', 1}, {0, WM_KEYUP, 'F', up | 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    // The window field of each key is left 0 because the message goes straight to win_.
    for (const TMsg& k : c.keys) SendWindowMessage(win_, k.msg, k.wParam, k.lParam);
    std::vector<i64> got;
    for (const Call& call : g_calls) {
      if (call.msg != WM_SYSCOMMAND) continue;
      EXPECT_EQ(call.wParam, SC_KEYMENU);
      got.push_back(call.lParam);
    }
    EXPECT_EQ(got, c.keymenu);
  }
}

// A timer handler slower than its period: every pump round still ends.
int g_slow_ticks = 0;
// Moves the clock 250 on with a period of 100, so the timer is due again before the handler
// returns.
int SlowTimerHook(WindowId, u32 msg, u64, i64) {
  if (msg == WM_TIMER) {
    ++g_slow_ticks;
    AdvanceTestClock(250);
  }
  return 0;
}

TEST_F(MainWindowTest, ASlowTimerHandlerCannotKeepOnePumpRoundGoing) {
  UseTestClock(true);
  SetTestClock(5000);
  AddMessageHook(&SlowTimerHook);
  SetWindowTimer(win_, 1, 100);
  AdvanceTestClock(100);
  g_slow_ticks = 0;
  // The tick at 5100 leaves the clock at 5350 with the timer due again. That tick has to wait for
  // the next round, or this call would never return.
  ProcessPendingMessages();
  EXPECT_EQ(g_slow_ticks, 1);
  ProcessPendingMessages();
  EXPECT_EQ(g_slow_ticks, 2);
}

// Writes to stderr because that is the stream EXPECT_EXIT matches its pattern against.
void NoteExit() { std::fputs("exit-handler\n", stderr); }
// Exit code 99 would differ from the expected 0, so the test fails if a hook is ever handed
// WM_DESTROY.
int SeesDestroy(WindowId, u32 msg, u64, i64) {
  if (msg == WM_DESTROY) std::_Exit(99);  // hooks never see it
  return 0;
}

// Code 50 is reached only if the pump returns instead of ending the process. The pushed handler
// and the quit message stay in the child.
TEST_F(MainWindowTest, QuitEndsTheProcessWithItsCodeThroughTheExitHandlers) {
  EXPECT_EXIT(
      {
        PushExitHandler(&NoteExit);
        PostWindowMessage(win_, WM_USER, 0, 0);
        PostQuitMessage(3);
        ProcessPendingMessages();
        std::_Exit(50);
      },
      ::testing::ExitedWithCode(3), "exit-handler");
}

TEST_F(MainWindowTest, AnUnclaimedCloseDestroysTheWindowAndQuitsWithZero) {
  EXPECT_EXIT(
      {
        AddMessageHook(&SeesDestroy);
        PostWindowMessage(win_, WM_CLOSE, 0, 0);
        ProcessPendingMessages();
        std::_Exit(50);
      },
      ::testing::ExitedWithCode(0), "");
}

// The signal is only noted when raised and the pump does the ending. A process killed by SIGTERM
// itself would not count as exited with 0, nor would it run the handler.
TEST_F(MainWindowTest, ATerminateSignalBeforeTheWindowExistsEndsTheProcessInOrder) {
  EXPECT_EXIT(
      {
        SetMainWindow(0);
        PushExitHandler(&NoteExit);
        CatchQuitSignals();
        raise(SIGTERM);
        ProcessPendingMessages();
        std::_Exit(50);
      },
      ::testing::ExitedWithCode(0), "exit-handler");
}

TEST_F(MainWindowTest, TitleIsTheLiveCaptionCutAt259Bytes) {
  EXPECT_STREQ(GetMainWindowTitle(), "game");
  SetAppWindowTitle(win_, SJ("テスト画面"));
  EXPECT_STREQ(GetMainWindowTitle(), SJ("テスト画面"));
  // 258 ASCII bytes and a double-byte character: the character does not fit and is dropped whole.
  std::string long_title(258, 'a');
  // The character takes bytes 259 and 260. Its first byte alone would still fit, but would leave
  // half a character at the end.
  long_title += SJ("表");
  SetAppWindowTitle(win_, long_title);
  EXPECT_EQ(std::string(GetMainWindowTitle()), std::string(258, 'a'));
  SetMainWindow(0);
  EXPECT_STREQ(GetMainWindowTitle(), "");
}

// An append joins only if the last text came from CopyTextToClipboard and both together stay
// within 4095 bytes: 2000 + 2095 fits, 2000 + 2096 is one over.
TEST_F(MainWindowTest, ClipboardCopyThenAppend) {
  struct Case {
    const char* name;
    bool copy_first;
    size_t first, second;
    size_t expected;  // bytes on the clipboard afterwards
  };
  const Case cases[] = {
      {"copy then append joins them", true, 10, 20, 30},
      {"append without copy replaces", false, 10, 20, 20},
      {"2000 + 3000 bytes: the new text alone", true, 2000, 3000, 3000},
      {"together 4095: still joined", true, 2000, 2095, 4095},
      {"together 4096: the new text alone", true, 2000, 2096, 2096},
      {"a 5000-byte text alone is cut to 4095", true, 10, 5000, 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NullWindow().clipboard_utf8 = "x";
    // Every case thus starts unflagged, whatever copy ran before it.
    AppendTextToClipboard("");  // clears the flag
    const std::string a(c.first, 'a'), b(c.second, 'b');
    if (c.copy_first) ASSERT_EQ(CopyTextToClipboard(a.c_str()), 0);
    else NullWindow().clipboard_utf8 = a;
    ASSERT_EQ(AppendTextToClipboard(b.c_str()), 0);
    std::string now;
    ASSERT_TRUE(GetClipboardText(&now));
    EXPECT_EQ(now.size(), c.expected);
    EXPECT_EQ(now.back(), 'b');
  }
  // The flag is cleared by the append: a second append replaces.
  CopyTextToClipboard("one");
  AppendTextToClipboard("two");
  AppendTextToClipboard("three");
  EXPECT_EQ(NullWindow().clipboard_utf8, "three");
}

// The null window holds what the system would see, so CP932 text has to be converted on its way
// out, and the joined text has to be valid UTF-8 too.
TEST_F(MainWindowTest, ClipboardIsUtf8AtTheBoundaryAndReportsFailure) {
  ASSERT_EQ(CopyTextToClipboard(SJ("エラー")), 0);
  EXPECT_EQ(NullWindow().clipboard_utf8, "エラー");
  ASSERT_EQ(AppendTextToClipboard(SJ("です")), 0);
  EXPECT_EQ(NullWindow().clipboard_utf8, "エラーです");
  NullWindow().clipboard_fails = true;
  EXPECT_EQ(CopyTextToClipboard("x"), -1);
  EXPECT_EQ(AppendTextToClipboard("x"), -1);
}

int g_slot_runs = 0;
void CountSlot() { ++g_slot_runs; }

// An empty slot may be run at any time and does nothing. One counter serves all three slots, so 3
// means that each ran once.
TEST_F(MainWindowTest, HookSlotsRunWhenSetAndNothingWhenEmpty) {
  g_slot_runs = 0;
  RunLeaveFullScreenHook();
  RunPreDialogHook();
  RunAbortCleanupHook();
  EXPECT_EQ(g_slot_runs, 0);
  SetLeaveFullScreenHook(&CountSlot);
  SetPreDialogHook(&CountSlot);
  SetAbortCleanupHook(&CountSlot);
  RunLeaveFullScreenHook();
  RunPreDialogHook();
  RunAbortCleanupHook();
  EXPECT_EQ(g_slot_runs, 3);
  EXPECT_EQ(GetBoxAbortHook(), &CountSlot);  // Cancel of a retry box runs the same clean-up
  // The fixture does not touch these slots, so the test empties them itself.
  SetLeaveFullScreenHook(nullptr);
  SetPreDialogHook(nullptr);
  SetAbortCleanupHook(nullptr);
}

// Off the main thread the calls return 0 or false, or do nothing; posting is the one that takes
// effect, and only once the main thread pumps.
TEST_F(MainWindowTest, WindowsAreTheMainThreadsAndWorkersCanOnlyPost) {
  AddMessageHook(&Hook<0>);
  std::thread worker([&] {
    SetAppWindowTitle(win_, "changed");  // ignored off the main thread
    EXPECT_EQ(SendWindowMessage(win_, WM_USER, 0, 0), 0);
    EXPECT_FALSE(SetClipboardText("x"));
    EXPECT_EQ(ProcessPendingMessages(), 0);  // does nothing here
    EXPECT_EQ(GetScreenRect().w, 0);         // the platform's screen is not asked from here
    TranslateWindowMessage(TMsg{win_, WM_KEYDOWN, 'A', 1});
    PostWindowMessage(win_, WM_USER + 5, 7, 0);
  });
  // Joining first means the post is already queued and the globals are read with no other thread
  // running.
  worker.join();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(NullWindow().translated.empty());
  EXPECT_EQ(GetScreenRect().w, 1920);
  EXPECT_STREQ(GetMainWindowTitle(), "game");
  ProcessPendingMessages();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].msg, WM_USER + 5);
  EXPECT_EQ(g_calls[0].wParam, 7u);
}

TEST_F(MainWindowTest, ABoxFromAWorkerIsShownByThePumpOnTheMainThread) {
  ScriptedBoxBackend boxes;
  // Makes the worker's ShowBox wait for the main thread, which therefore has to pump before it
  // joins; joining first would leave each waiting for the other.
  boxes.SetShowsOnAnyThread(false);
  boxes.PushAnswer(kBoxResultYes);
  SetBoxBackend(&boxes);
  int answer = 0;
  std::thread worker([&] { answer = ShowBox(SJ("続けますか？"), "cap", kBoxYesNo); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (boxes.Records().empty() && std::chrono::steady_clock::now() < until) {
    ProcessPendingMessages();
    std::this_thread::yield();
  }
  worker.join();
  // The backend is a local object, so it is unset before it goes out of scope, and after the
  // worker has finished with it.
  SetBoxBackend(nullptr);
  EXPECT_EQ(answer, kBoxResultYes);
  ASSERT_EQ(boxes.Records().size(), 1u);
  EXPECT_EQ(boxes.Records()[0].thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace quenor
