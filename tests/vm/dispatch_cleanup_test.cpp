// The call instruction's clean-up: keep/drop x argument counts x handler kinds, with the stack
// shape and the reference counts of string arguments checked after every call.
#include "dispatch_fixture.h"

namespace quenor::disptest {
namespace {

constexpr u32 kPlainKey = 0x00D696CC;    // field_count: a table key the test registers
constexpr u32 kWaitingKey = 0xD8279A9B;  // music_wait
constexpr u32 kUnhandledKey = 0x0692314A;  // get_nanido: in the table, no handler here
constexpr u32 kUnknownKey = 0x12345678;    // not in the table

int g_waiting_runs = 0;
std::vector<std::string> g_seen_first_arg;

std::string TextOf(const TValue& v) { return v.type == kTypeString ? std::string(v.payload.s->text) : "#"; }

i32 PlainResultString(i32 argc, bool) {
  if (argc >= 1) g_seen_first_arg.push_back(TextOf(*StackTop()));
  StackPushString("result");
  return 0;
}

// Waits twice, then finishes with a string result; reads its first argument on every run.
i32 WaitingTwice(i32 argc, bool) {
  if (argc >= 1) g_seen_first_arg.push_back(TextOf(*StackTop()));
  if (++g_waiting_runs <= 2) return 1;
  StackPushString("done");
  return 0;
}

enum class Kind { kPlain, kWaiting, kUnhandled, kUnknown };

struct Case {
  Kind kind;
  bool keep;
  int argc;
};

class CleanupTest : public DispatchFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(CleanupTest, LeavesResultOrNothingWhereTheArgumentsStood) {
  const Case c = GetParam();
  g_waiting_runs = 0;
  g_seen_first_arg.clear();
  ASSERT_TRUE(RegisterSyscall(kPlainKey, PlainResultString, TSyscallKind::kPlain));
  ASSERT_TRUE(RegisterSyscall(kWaitingKey, WaitingTwice, TSyscallKind::kWaiting));

  // A caller's string lies just below the call (a local); the test keeps one reference of
  // every string so that the stack's references can be counted.
  StackPushString("caller");
  TStringObj* caller = StackTop()->payload.s;
  AddRefString(caller);
  const i32 base = Top();
  std::vector<TStringObj*> args;
  for (int i = c.argc; i >= 1; --i) {  // the last argument deepest, the first on top
    StackPushString(("arg" + std::to_string(i)).c_str());
    args.push_back(StackTop()->payload.s);
    AddRefString(StackTop()->payload.s);
  }
  const u8* ip_after = CurrentFrame()->ip;
  const u32 key = c.kind == Kind::kPlain     ? kPlainKey
                  : c.kind == Kind::kWaiting ? kWaitingKey
                  : c.kind == Kind::kUnhandled ? kUnhandledKey
                                               : kUnknownKey;

  if (c.kind == Kind::kWaiting) {
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Call(key, c.argc, c.keep), kRunYield);
      EXPECT_EQ(CurrentFrame()->ip, ip_after - kSyscallInstructionBytes);
      EXPECT_EQ(Top(), base + c.argc);  // the arguments stay in place
      for (TStringObj* a : args) EXPECT_EQ(a->refcount, 2);
      CurrentFrame()->ip = ip_after;  // the interpreter reads the instruction again
      SetRunState(kRunOn);
    }
    if (c.argc >= 1) {
      EXPECT_EQ(g_seen_first_arg, std::vector<std::string>(2, "arg1"));
    }
  }

  const i32 state = Call(key, c.argc, c.keep);
  EXPECT_EQ(state, kRunOn);
  EXPECT_EQ(CurrentFrame()->ip, ip_after);
  if (c.keep) {
    ASSERT_EQ(Top(), base + 1);
    const TValue& r = Slot(base);
    if (c.kind == Kind::kPlain || c.kind == Kind::kWaiting) {
      ASSERT_EQ(r.type, kTypeString);
      EXPECT_STREQ(r.payload.s->text, c.kind == Kind::kPlain ? "result" : "done");
      EXPECT_EQ(r.payload.s->refcount, 1);
    } else {
      EXPECT_EQ(r.type, kTypeInt);
      EXPECT_EQ(r.payload.i, 0);
    }
  } else {
    EXPECT_EQ(Top(), base);
  }
  for (TStringObj* a : args) EXPECT_EQ(a->refcount, 1);
  EXPECT_EQ(caller->refcount, 2);
  EXPECT_EQ(Slot(base - 1).payload.s, caller);

  const bool undefined = c.kind == Kind::kUnhandled || c.kind == Kind::kUnknown;
  ASSERT_EQ(g_reports.size(), undefined ? 1u : 0u);
  if (undefined) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "[%08X]", key);
    EXPECT_NE(g_reports[0].find(hex), std::string::npos) << g_reports[0];
  }

  for (TStringObj* a : args) ReleaseString(a);
  ReleaseString(caller);
  while (Top() > 1) StackPop();
  EXPECT_EQ(GetLiveStringCount(), strings_before_);
}

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (Kind k : {Kind::kPlain, Kind::kWaiting, Kind::kUnhandled, Kind::kUnknown})
    for (bool keep : {true, false})
      for (int argc : {0, 1, 3}) out.push_back({k, keep, argc});
  return out;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* kinds[] = {"Plain", "Waiting", "Unhandled", "Unknown"};
  return std::string(kinds[static_cast<int>(info.param.kind)]) + (info.param.keep ? "Keep" : "Drop") +
         std::to_string(info.param.argc);
}

INSTANTIATE_TEST_SUITE_P(KindsFormsCounts, CleanupTest, ::testing::ValuesIn(AllCases()), CaseName);

// A handler that pushes nothing, or too much, still leaves exactly one result and never takes
// a slot below the call for it.
i32 PushesNothing(i32, bool) { return 0; }
i32 PushesTwo(i32, bool) {
  StackPushString("extra");
  StackPushInt(7);
  return 0;
}

TEST_F(DispatchFixture, MisbehavingHandlersStillLeaveOneResult) {
  ASSERT_TRUE(RegisterSyscall(kPlainKey, PushesNothing, TSyscallKind::kPlain));
  ASSERT_TRUE(RegisterSyscall(0x3D053317, PushesTwo, TSyscallKind::kPlain));  // min
  StackPushString("local");
  TStringObj* local = StackTop()->payload.s;
  const i32 base = Top();
  Call(kPlainKey, 0, true);
  ASSERT_EQ(Top(), base + 1);
  EXPECT_EQ(Slot(base).type, kTypeInt);
  EXPECT_EQ(local->refcount, 1);
  StackPop();
  Call(0x3D053317, 0, true);
  ASSERT_EQ(Top(), base + 1);
  EXPECT_EQ(Slot(base).payload.i, 7);
  StackPop();
  StackPop();
  EXPECT_EQ(GetLiveStringCount(), strings_before_);
}

TEST_F(DispatchFixture, ArgumentCountReachingBelowTheFrameIsReported) {
  ASSERT_TRUE(RegisterSyscall(kPlainKey, PlainResultString, TSyscallKind::kPlain));
  StackPushInt(5);
  const i32 top = Top();
  Call(kPlainKey, 40, true);   // more arguments than the frame holds
  Call(kPlainKey, -1, false);  // a negative count read from a damaged object
  EXPECT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(Top(), top + 1);  // treated as 0 arguments: the kept result, the dropped one gone
  EXPECT_EQ(Slot(top - 1).payload.i, 5);
  StackPop();
  StackPop();
  EXPECT_EQ(GetLiveStringCount(), strings_before_);
}

}  // namespace
}  // namespace quenor::disptest
