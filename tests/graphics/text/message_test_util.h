// Set-up of the message-text tests: the text fixture with the message, command and backlog
// calls registered and the message state as at start-up, and a builder that lays out message
// logs byte by byte from their end.
#pragma once
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "text_test_util.h"
#include "vm/events.h"

namespace quenor::texttest {

// A 40,000-byte log written by hand: entries in the order they were appended (oldest first),
// placed so that the newest ends at the last byte. `Cut` puts the tail of one more, older entry
// before them, filling the buffer to its first byte.
class LogBuilder {
 public:
  LogBuilder& Add(const std::string& body) {
    bodies_.push_back(body);
    return *this;
  }
  LogBuilder& Cmd(const std::string& command) { return Add("\\" + command); }
  // The size of every entry added so far.
  i32 Used() const {
    i32 n = 0;
    for (const std::string& b : bodies_) n += static_cast<i32>(b.size()) + 3;
    return n;
  }
  // Bytes, with the oldest entry `cut_body` cut so that the buffer is full (its tail must be
  // shorter than the whole entry), or zeros before the oldest entry when cut_body is empty.
  std::vector<u8> Bytes(const std::string& cut_body = "") const {
    std::vector<u8> b(kMessageLogBytes, 0);
    i32 end = kMessageLogBytes;
    starts_.assign(bodies_.size(), 0);
    for (size_t i = bodies_.size(); i-- > 0;) {
      const std::string& body = bodies_[i];
      const i32 total = static_cast<i32>(body.size()) + 3;
      const i32 start = end - total;
      for (size_t k = 0; k < body.size(); ++k) b[static_cast<size_t>(start) + k] = static_cast<u8>(body[k]);
      b[static_cast<size_t>(end - 3)] = 0;
      b[static_cast<size_t>(end - 2)] = static_cast<u8>(total & 0xFF);
      b[static_cast<size_t>(end - 1)] = static_cast<u8>(total >> 8);
      starts_[i] = start;
      end = start;
    }
    if (!cut_body.empty()) {
      std::vector<u8> whole(cut_body.begin(), cut_body.end());
      const i32 total = static_cast<i32>(whole.size()) + 3;
      whole.push_back(0);
      whole.push_back(static_cast<u8>(total & 0xFF));
      whole.push_back(static_cast<u8>(total >> 8));
      EXPECT_LT(end, total) << "the cut entry must not fit whole";
      for (i32 k = 0; k < end; ++k) b[static_cast<size_t>(k)] = whole[whole.size() - static_cast<size_t>(end) + static_cast<size_t>(k)];
    }
    return b;
  }
  // Where entry i starts (after Bytes).
  i32 Start(size_t i) const { return starts_.at(i); }

 private:
  std::vector<std::string> bodies_;
  mutable std::vector<i32> starts_;
};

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
