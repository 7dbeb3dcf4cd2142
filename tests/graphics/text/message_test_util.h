// Set-up of the message-text tests: the text fixture with the message, command and backlog
// calls registered, the message state as at start-up, and the events raised read back.
#pragma once
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "log_test_util.h"
#include "text_test_util.h"
#include "vm/events.h"

namespace quenor::texttest {

class MessageTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ResetMessageTextForTests();
    ForgetLineBreakSets();
    StartThread();
    RegisterFontSyscalls();
    RegisterMessageTextSyscalls();
    RegisterTextCommandSyscalls();
    RegisterBacklogSyscalls();
  }
  void TearDown() override {
    ReleaseEventAll();
    ReleaseHeld();
    ResetMessageTextForTests();
    ForgetLineBreakSets();
    TextTest::TearDown();
  }
  // Every event the message code raises gets a hook of the main thread; raised events show
  // as handler frames pushed on it, which TakeRaised reads and clears.
  static constexpr u32 kAllEvents[] = {kEventWindowOpen, kEventWindowClose, kEventSpeakerName, kEventNewPage,
                                       kEventSkippedLine, kEventLineDrawn, kEventNewline, kEventPageWait,
                                       kEventClickWait, kEventValues, kEventString};
  void HookEvents() {
    for (size_t i = 0; i < std::size(kAllEvents); ++i) AddEventHook(kAllEvents[i], obj_->code + 100 + 2 * i, false);
  }
  struct Raised {
    u32 key;
    std::vector<std::string> args;  // ints as decimal text, strings as they are (first argument first)
  };
  std::vector<Raised> TakeRaised() {
    std::vector<Raised> out;
    TScriptThread* t = CurrentThread();
    for (i32 i = 1; i <= t->frame_index; ++i) {
      const TCallFrame& f = t->frames[i];
      Raised r{0, {}};
      const size_t slot = static_cast<size_t>((f.ip - (obj_->code + 100)) / 2);
      if (slot < std::size(kAllEvents)) r.key = kAllEvents[slot];
      const i32 n = t->stack[f.base - 1].payload.i;
      for (i32 j = 1; j <= n; ++j) {
        const TValue& v = t->stack[f.base - 1 - j];
        r.args.push_back(v.type == kTypeString ? std::string(v.payload.s->text) : std::to_string(v.payload.i));
      }
      out.push_back(r);
    }
    // Back to the bare main frame: the handler frames go with their values.
    const i32 keep = t->frames[0].top;
    for (i32 i = t->frames[t->frame_index].top - 1; i >= keep; --i) ReleaseValue(&t->stack[i]);
    t->frame_index = 0;
    t->frames[0].discard = 0;
    SelectThread(t);
    return out;
  }
  static std::string Keys(const std::vector<Raised>& raised) {
    std::string s;
    for (const Raised& r : raised) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s%08X", s.empty() ? "" : " ", r.key);
      s += buf;
    }
    return s;
  }
  static void UseLog(const std::vector<u8>& bytes) {
    ASSERT_TRUE(RestoreMessageLogBytes(bytes.data(), bytes.size()));
  }
  i32 CallInt(const char* name, std::initializer_list<TValue> args = {}) {
    const TValue r = Call(name, args);
    EXPECT_EQ(r.type, kTypeInt) << name;
    return r.payload.i;
  }
  std::string CallText(const char* name, std::initializer_list<TValue> args = {}) { return TextOf(Call(name, args)); }
};

}  // namespace quenor::texttest
