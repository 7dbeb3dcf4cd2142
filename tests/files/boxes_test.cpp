// The five boxes: text, caption, styles and results, hooks, worker threads, Cancel, allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files/boxes.h"
#include "files/memory.h"
#include "files_test_util.h"
#include "platform/box.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

using testing_files::FilesTest;

// Calls the box functions with a test backend that records every box and answers from a queue,
// then checks the text, style, result and thread of each. Boxes asked for on a worker are posted
// to the main thread, which shows them when it calls ServicePostedBoxes; several tests leave that
// call out on purpose to reach the fallback after the wait time. The window hooks write to the two
// shared lists below, which must stay in step, one thread for each call.
std::vector<std::string> g_calls;
std::vector<std::thread::id> g_call_threads;  // the thread of each call

// The lists have no lock, so this relies on the hooks running on one thread at a time.
void Call(std::string what) {
  g_calls.push_back(std::move(what));
  g_call_threads.push_back(std::this_thread::get_id());
}

class BoxesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_calls.clear();
    g_call_threads.clear();
    // Each hook logs its name except get_title, so reading the title does not show up in the
    // expected call lists.
    BoxWindowServices s;
    s.get_title = [] { return std::string("Game Title"); };
    s.raise_window = [] { Call("raise"); };
    s.leave_full_screen = [] { Call("leave"); };
    s.pre_dialog = [] { Call("pre"); };
    s.append_clipboard = [](const char* t) { Call(std::string("clip:") + t); };
    SetBoxWindowServices(s);
  }
  // Services and abort hook are global; they are emptied here so that no later test runs these
  // lambdas.
  void TearDown() override {
    SetBoxWindowServices({});
    SetBoxAbortHook(nullptr);
    FilesTest::TearDown();
  }
};

// Asks for a box on this thread or on a worker that the main thread serves, as the game's
// stream thread does.
int AskOn(bool worker, int (*show)(std::string_view, std::initializer_list<FormatArg>)) {
  if (!worker) return show("msg %d", {7});
  // -1 marks a box still unanswered, which works because no expected result in the cases has that
  // value.
  std::atomic<int> result{-1};
  std::thread t([&] { result = show("msg %d", {7}); });
  // The deadline ends the serving loop if the worker gets no result; the join below still waits
  // for the worker itself.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (result.load() == -1 && std::chrono::steady_clock::now() < until) {
    // The worker waits inside show until the main thread serves its box, so this has to be called
    // again and again.
    ServicePostedBoxes();
    std::this_thread::yield();
  }
  t.join();
  return result.load();
}

// Runs six cases on both kinds of thread. The answer and the wanted result differ where the
// function maps them: error and warning boxes return OK even when the backend answers Cancel, and
// AskYesNo turns Yes and No into 1 and 0. The two error boxes leave full screen first, the others
// run the pre-dialog hook, and only error and warning texts go to the clipboard.
TEST_F(BoxesTest, StylesResultsHooksAndClipboardWhicheverThreadAsks) {
  struct Case {
    int (*show)(std::string_view, std::initializer_list<FormatArg>);
    int answer;
    int want;
    u32 style;
    std::vector<std::string> calls;
  } cases[] = {
      {ShowRetryErrorBox, kIdRetry, kIdRetry, kBoxRetryCancel | kBoxIconError | kBoxTopmost, {"leave", "raise", "clip:msg 7"}},
      {ShowErrorBox, kIdCancel, kIdOk, kBoxOk | kBoxIconError | kBoxTopmost, {"leave", "raise", "clip:msg 7"}},
      {ShowWarningBox, kIdCancel, kIdOk, kBoxOk | kBoxIconWarning | kBoxTopmost, {"pre", "raise", "clip:msg 7"}},
      {ShowNoticeBox, kIdOk, kIdOk, kBoxOk | kBoxTopmost, {"pre", "raise"}},
      {AskYesNo, kIdYes, 1, kBoxYesNo | kBoxIconQuestion, {"pre", "raise"}},
      {AskYesNo, kIdNo, 0, kBoxYesNo | kBoxIconQuestion, {"pre", "raise"}},
  };
  const std::thread::id main_thread = std::this_thread::get_id();
  for (bool worker : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(worker ? "asked on a worker" : "asked on the main thread");
      boxes_.Clear();
      g_calls.clear();
      g_call_threads.clear();
      boxes_.PushAnswer(c.answer);
      EXPECT_EQ(AskOn(worker, c.show), c.want);
      auto r = boxes_.Records();
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].text, "msg 7");
      EXPECT_EQ(r[0].caption, "Game Title");  // read on the main thread
      EXPECT_EQ(r[0].style, c.style);
      EXPECT_EQ(r[0].thread, main_thread);
      // The hook, the raise and the clipboard copy, all on the main thread.
      EXPECT_EQ(g_calls, c.calls);
      // The expected list repeats the main thread once for each call, so this checks the number of
      // calls as well as their thread.
      EXPECT_EQ(g_call_threads, std::vector<std::thread::id>(c.calls.size(), main_thread));
    }
  }
}

// A fifth placeholder has no argument and prints "(?)", and a percent sign inside an argument is
// not read as a format. In the Shift-JIS case, one byte for "a" and 511 characters of two bytes
// make exactly 1023, so the last byte kept is a trail byte.
TEST_F(BoxesTest, TextIsFormattedWithFourArgumentsAndCutAt1023Bytes) {
  EXPECT_EQ(FormatBoxText("%d %d %d %d %d", {1, 2, 3, 4, 5}), "1 2 3 4 (?)");
  EXPECT_EQ(FormatBoxText("%s", {"100%"}), "100%");
  std::string long_text(2000, 'x');
  EXPECT_EQ(FormatBoxText("%s", {long_text}).size(), 1023u);
  std::string sjis;
  for (int i = 0; i < 600; ++i) sjis += "\x83\x7C";
  std::string cut = FormatBoxText("a%s", {sjis});
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(static_cast<u8>(cut.back()), 0x7C);  // whole characters only
  ShowErrorBox("%s", {long_text});
  EXPECT_EQ(boxes_.Records().back().text.size(), 1023u);
}

// Overrides Show alone and leaves the rest to the base class. The counter is atomic because a
// worker could reach it.
class MainThreadOnlyBackend : public BoxBackend {
 public:
  int Show(std::string_view, std::string_view, u32) override {
    ++shows;
    return kBoxResultOk;
  }
  std::atomic<int> shows{0};
};

// The main thread sits in join and serves nothing, so each box gives up after 50 ms without being
// shown. The result then follows from the style: Retry for a Retry/Cancel box, OK for an OK box.
TEST_F(BoxesTest, AWorkerIsNotLeftHangingWhenTheMainThreadNeverServes) {
  MainThreadOnlyBackend main_only;
  SetBoxBackend(&main_only);
  SetPostedBoxWaitMs(50);
  int retry = 0, ok = 0;
  std::thread worker([&] {
    retry = ShowBox("r", "c", kBoxRetryCancel);
    ok = ShowBox("o", "c", kBoxOk);
  });
  worker.join();
  SetPostedBoxWaitMs(20000);
  EXPECT_EQ(retry, kBoxResultRetry);  // the caller tries again rather than ending the program
  EXPECT_EQ(ok, kBoxResultOk);
  EXPECT_EQ(main_only.shows.load(), 0);
}

// The same wait runs out here, but the fixture's backend can show a box on a worker. No hook runs
// and the caption stays empty, since window and title belong to the main thread.
TEST_F(BoxesTest, AWorkerThatShowsItsOwnBoxLeavesTheWindowAlone) {
  SetPostedBoxWaitMs(50);  // the main thread never serves: the worker shows the box itself
  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    ShowErrorBox("from worker", {});
  });
  worker.join();
  SetPostedBoxWaitMs(20000);
  auto r = boxes_.Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].thread, worker_id);
  EXPECT_EQ(r[0].caption, "");  // the title is read on the main thread only
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(BoxesTest, CancelRunsTheAbortHookOnTheMainThreadThenExits) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  EXPECT_EXIT(
      {
        static std::thread::id main_id;
        main_id = std::this_thread::get_id();
        SetBoxAbortHook([] {
          // main_id is static so that a lambda without captures can read it.
          std::fprintf(stderr, std::this_thread::get_id() == main_id ? "abort on main\n" : "abort on worker\n");
        });
        boxes_.PushAnswer(kIdCancel);
        std::thread worker([] { ShowRetryErrorBox("worker failed", {}); });
        for (;;) {
          // Nothing in the loop ends it: the child process leaves only through the exit that
          // follows the worker's Cancel.
          ServicePostedBoxes();
          std::this_thread::yield();
        }
      },
      ::testing::ExitedWithCode(255), "abort on main");
}

// Both wrappers add 32 bytes to the requested size, so 0 gives 32 usable bytes and 100 gives 132;
// the memset calls fill exactly that much.
TEST_F(BoxesTest, AllocationWrappers) {
  void* p = AllocMemory(0);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 32);  // 32 usable bytes even for 0
  void* q = ReallocMemory(p, 100);
  ASSERT_NE(q, nullptr);
  std::memset(q, 0xCD, 132);
  EXPECT_TRUE(boxes_.Records().empty());
  // Adding 32 to SIZE_MAX - 8 would wrap to 23, a size that malloc would gladly grant.
  EXPECT_EQ(AllocMemory(SIZE_MAX - 8), nullptr);  // n + 32 does not fit: no wrap to a small block
  void* kept = ReallocMemory(q, SIZE_MAX - 8);
  EXPECT_EQ(kept, nullptr);
  // A failed realloc leaves q allocated and owned by the caller, so it has to be freed here.
  std::free(q);  // the old block stays valid
  auto r = boxes_.Records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text, SJ("メモリ容量が不足しています。処理を中断します。"));
  EXPECT_EQ(r[0].caption, "malloc");
  EXPECT_EQ(r[1].caption, "realloc");
  EXPECT_EQ(r[0].style & kBoxNoOwner, kBoxNoOwner);
}

}  // namespace
}  // namespace quenor
