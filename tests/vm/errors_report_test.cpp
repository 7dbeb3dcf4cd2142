// Script error reports: the location prefix for 0-5 frames, the message formatted before the
// prefix is added, the quiet mode, Cancel ending the process, and the debug log's lines.
#include "dispatch_fixture.h"

#include <cstdlib>
#include <ctime>

#include "files/boxes.h"

namespace quenor::disptest {
namespace {

// Each test puts the main thread at a known object and line, raises a report or log call, then
// compares the text caught by the fixture's `g_reports` or read back from `debugout.log`. The
// fixture's hook answers Retry, so `ReportScriptError` returns and the test can go on.
class ErrorTest : public DispatchFixture {
 protected:
  // Frames 0..index, frame i running in object "O<i>" at line 10 + i.
  void BuildFrames(int index) {
    for (int i = 0; i <= index; ++i) {
      std::string name = "O" + std::to_string(i);
      TScriptObject* o = LoadTestObject(name.c_str(), 40);
      main_->frames[i].ip = o->code + 8;
      main_->frames[i].line = 10 + i;
      main_->frames[i].top = main_->frames[i].base = 1;
    }
    // Set once the frames are filled in, since the innermost frame is the one a report starts
    // from.
    main_->frame_index = index;
    SelectThread(main_);
  }
};

TEST_F(ErrorTest, PrefixListsTheInnermostFourFrames) {
  // The outermost frame shown comes first. From four frames on, a line break precedes the message;
  // at index 5 the list starts at frame 5 - 3 = 2.
  const char* expected[] = {
      "O0.QNO(10) : value 7",
      "O0.QNO(10).O1.QNO(11) : value 7",
      "O0.QNO(10).O1.QNO(11).O2.QNO(12) : value 7",
      "O0.QNO(10).O1.QNO(11).O2.QNO(12).O3.QNO(13) : \nvalue 7",
      "O1.QNO(11).O2.QNO(12).O3.QNO(13).O4.QNO(14) : \nvalue 7",
      "O2.QNO(12).O3.QNO(13).O4.QNO(14).O5.QNO(15) : \nvalue 7",
  };
  for (int frames = 0; frames <= 5; ++frames) {
    // Without this, the reports of earlier rounds would fail the size check.
    g_reports.clear();
    BuildFrames(frames);
    ReportScriptError("value %d", 7);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], expected[frames]);
  }
  // The same texts reached the log, one line each.
  const std::string log = LogText();
  EXPECT_NE(log.find(" O2.QNO(12).O3.QNO(13).O4.QNO(14).O5.QNO(15) : \nvalue 7\n"), std::string::npos);
}

TEST_F(ErrorTest, OutsideAnyObjectTheMessageStandsAlone) {
  // With no code pointer there is no object to name, so the prefix is dropped altogether.
  CurrentFrame()->ip = nullptr;
  ReportScriptError("plain %s", "text");
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "plain text");
}

TEST_F(ErrorTest, PercentInAnObjectNameIsNeverFormatted) {
  // The name is upper-cased in reports. Its percent signs must come out as they are: read as a
  // format, they would consume arguments nobody passed.
  TScriptObject* o = LoadTestObject("P%s%n%d", 10);
  CurrentFrame()->ip = o->code + 4;
  CurrentFrame()->line = 3;
  ReportScriptError("x=%d", 5);
  LogScriptError("y=%s", "z");
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "P%S%N%D.QNO(3) : x=5");
  EXPECT_NE(LogText().find("P%S%N%D.QNO(3) : y=z\n"), std::string::npos);
}

TEST_F(ErrorTest, QuietModeShowsAndLogsNothingAndKeepsSkipping) {
  ForceScriptErrorMode(1);
  SetSkipMode(4);
  ReportScriptError("boom %d", 1);
  LogScriptError("boom");
  WriteDebugLog("line");
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(LogText(), "");
  EXPECT_TRUE(IsSkipAll());
  // Verbose: the report ends skipping.
  ForceScriptErrorMode(0);
  ReportScriptError("boom %d", 2);
  EXPECT_FALSE(IsSkipAll());
  EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(ErrorTest, ErrorModeFromTheStartUpResult) {
  // Columns are the mode forced first, the start-up result, and the mode expected. From mode 0, a
  // result of 2 gives 1 while a result of 1 leaves 0.
  const i32 rows[][3] = {{-1, -2, -2}, {-2, 0, 0}, {0, 2, 1}, {1, 5, 1}, {1, -1, 1}, {0, 1, 0}};
  for (const auto& r : rows) {
    ForceScriptErrorMode(r[0]);
    SetScriptErrorMode(r[1]);
    EXPECT_EQ(GetScriptErrorMode(), r[2]) << r[0] << " " << r[1];
  }
}

int g_abort_ran = 0;
void AbortPath() {
  // Goes to stderr because that is the stream the death test matches.
  std::fprintf(stderr, "abort path ran\n");
  std::fflush(stderr);
}

TEST_F(ErrorTest, CancelRunsTheAbortPathAndEndsWithMinusOne) {
  ResetScriptErrorHooks();  // the real Retry/Cancel box of the files layer
  // The statement runs in a child process, so its queued Cancel and its box record never reach
  // this one. An exit status of -1 is seen as 255, its low eight bits. Should the report return,
  // exit(0) fails the test.
  EXPECT_EXIT(
      {
        SetBoxAbortHook(AbortPath);
        boxes_.PushAnswer(kBoxResultCancel);
        ReportScriptError("fatal %d", 1);
        std::fprintf(stderr, "returned\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "abort path ran");
  // Retry returns to the caller.
  boxes_.PushAnswer(kBoxResultRetry);
  ReportScriptError("again %d", 2);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_NE(boxes_.Records()[0].text.find("TEST.QNO(0) : again 2"), std::string::npos);
  (void)g_abort_ran;
}

std::string Stamp(std::time_t t, int shift_hours) {
  // Shifting by hand and formatting as UTC keeps the expected stamp independent of the TZ under
  // test. The result has 11 characters, such as 240131_0530, which is why other tests skip 11
  // before comparing.
  t += shift_hours * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%y%m%d_%H%M", &tm);
  return buf;
}

TEST_F(ErrorTest, LogLinesCarryTheLocalDateAndTime) {
  struct Row {
    const char* tz;
    int shift;
  };
  // POSIX zone strings count hours west of UTC, so "QQQ-9" lies nine hours east and the shift is
  // +9.
  for (const Row& r : {Row{"UTC0", 0}, Row{"QQQ-9", 9}}) {
    setenv("TZ", r.tz, 1);
    tzset();
    std::filesystem::remove(root_ / "debugout.log");
    // The minute may turn during the write, so the stamp from either side is accepted.
    const std::time_t before = std::time(nullptr);
    WriteDebugLog("hello");
    const std::time_t after = std::time(nullptr);
    const std::string log = LogText();
    EXPECT_TRUE(log == Stamp(before, r.shift) + " hello\n" || log == Stamp(after, r.shift) + " hello\n")
        << r.tz << ": " << log;
  }
  unsetenv("TZ");
  tzset();
}

TEST_F(ErrorTest, DebugLogWritesArgumentsFramesAndTheDashLine) {
  CurrentFrame()->line = 12;
  StackPushString("a");
  StackPushInt(3);  // the first argument on top
  ::testing::internal::CaptureStdout();
  SetDebugLogEcho(true);
  // The drop form must leave no result, so the top returns to 1 once both arguments are gone.
  Call(0xF3679C34, 2, false);
  SetDebugLogEcho(false);
  const std::string echoed = ::testing::internal::GetCapturedStdout();
  const std::string want = " 3 a \ntest.qns(12)\n-------------------\n";
  const std::string log = LogText();
  ASSERT_GE(log.size(), want.size());
  EXPECT_EQ(log.substr(11), want);
  EXPECT_EQ(echoed, log);
  EXPECT_EQ(Top(), 1);
}

TEST_F(ErrorTest, FormatArgsNamesEveryType) {
  // Pushed last to first: the -4 on top is argument one, and the string array is argument six.
  StackPushValue(TValue{0, kTypeStringArray, kKindLocal, {.a = NewArray(kTypeStringArray, 1, 1, 2)}});
  StackPushValue(TValue{0, kTypeFloatArray, kKindLocal, {.a = NewArray(kTypeFloatArray, 1, 1, 2)}});
  StackPushValue(TValue{0, kTypeIntArray, kKindLocal, {.a = NewArray(kTypeIntArray, 1, 1, 2)}});
  StackPushString("s");
  StackPushFloatValue(1.5f);
  StackPushInt(-4);
  EXPECT_EQ(FormatArgs(6), "-4 1.500000 s [INT_ARRAY] [FIXED_ARRAY] [STRING_ARRAY] ");
  // Frames from the current one down to frame 0, lower-cased, ".qno" shown as ".qns".
  TScriptObject* o = LoadTestObject("Upper", 10);
  PushFrame(main_);
  CurrentFrame()->ip = o->code + 2;
  CurrentFrame()->line = 4;
  main_->frames[0].line = 9;
  // The -4 shows up again because `FormatArgs` reads the arguments without popping them.
  EXPECT_EQ(LogArgsAndStack(1), "-4 \nupper.qns(4)\ntest.qns(9)\n-------------------");
  ForceScriptErrorMode(1);
  EXPECT_EQ(LogArgsAndStack(1), "");
}

TEST_F(ErrorTest, DebugErrorBoxShowsTheTextUnlessQuiet) {
  static std::vector<std::string> shown;
  shown.clear();
  // Starts from the installed hooks so that the fixture's Retry answer stays in place.
  TScriptErrorHooks h = GetScriptErrorHooks();
  h.show_error_box = [](std::string_view t) { shown.emplace_back(t); };
  SetScriptErrorHooks(h);
  StackPushInt(8);
  Call(0xDCC0D033, 1, false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "8 \ntest.qns(0)\n-------------------");
  ForceScriptErrorMode(1);
  StackPushInt(8);
  // Even with no box shown, the call must still take its argument off the stack.
  Call(0xDCC0D033, 1, false);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(Top(), 1);
}

}  // namespace
}  // namespace quenor::disptest
