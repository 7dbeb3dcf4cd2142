// Set-up of the message tests that run assembled scripts through the real interpreter: a
// 640 x 480 front page, the stub font, the message calls, script handlers for every message
// event that record what they receive, and helpers that write the assembler source.
#pragma once
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "files/accessors.h"
#include "files/env.h"
#include "graphics/compositor.h"
#include "graphics/presenter.h"
#include "graphics/text/font_calls.h"
#include "graphics/text/font_record.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "log_test_util.h"
#include "platform/font.h"
#include "platform/settings_store.h"
#include "vm/vm_fixture.h"

namespace quenor::msgtest {

// Opcode of the event handlers: records the event key on top of the stack and the handler
// frame's arguments.
constexpr u16 kRecordOp = 0x8F1;

struct TRecordedEvent {
  u32 key;
  std::vector<std::string> args;  // first argument first; ints in decimal, strings in UTF-8
};

inline std::vector<TRecordedEvent>& Recorded() {
  static std::vector<TRecordedEvent> v;
  return v;
}

constexpr u32 kMessageEvents[] = {kEventWindowOpen, kEventWindowClose, kEventSpeakerName, kEventNewPage,
                                  kEventSkippedLine, kEventLineDrawn, kEventNewline, kEventPageWait,
                                  kEventClickWait, kEventValues, kEventString};
constexpr const char* kMessageEventNames[] = {"open", "close", "name", "page", "skip", "line",
                                              "nl", "P", "p", "g", "x"};

class MessageScriptTest : public vmtest::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    SetSettingsRootsForTests((root_ / "config").string(), (root_ / "machine").string());
    UseEnv("");
    SetFontBackend(&stub_);
    ResetFontStateForTests();
    ResetCompositorForTests();
    ResetPresenterForTests();
    page_ = CreatePage24(640, 480, false);
    SetFrontPage(page_);
    ChangeFrontPage(page_);
    RegisterFontSyscalls();
    RegisterMessageTextSyscalls();
    RegisterTextCommandSyscalls();
    RegisterBacklogSyscalls();
    ResetMessageTextForTests();
    Recorded().clear();
    RegisterOpcodeHandler(kRecordOp, [](u16) {
      TScriptThread* t = CurrentThread();
      TCallFrame* f = CurrentFrame();
      TRecordedEvent e{static_cast<u32>(StackTop()->payload.i), {}};
      const i32 n = t->stack[f->base - 1].payload.i;
      for (i32 j = 1; j <= n; ++j) {
        const TValue& v = t->stack[f->base - 1 - j];
        e.args.push_back(v.type == kTypeString ? Cp932ToUtf8(v.payload.s->text) : std::to_string(v.payload.i));
      }
      Recorded().push_back(e);
    });
  }
  void TearDown() override {
    RegisterOpcodeHandler(kRecordOp, nullptr);
    ResetMessageTextForTests();
    ForgetLineBreakSets();
    ResetCompositorForTests();
    ResetPresenterForTests();
    ReleasePageAll();
    ResetFontStateForTests();
    SetFontBackend(nullptr);
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    SetSettingsRootsForTests("", "");
    VmTest::TearDown();
  }
  // A 640 x 480 client with the given env lines besides.
  static void UseEnv(const std::string& extra) {
    SetEnvTextForTests("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n" + extra);
    ResetAccessorsForTests();
    ForgetLineBreakSets();
  }

  // A system call with its arguments in script order (pushed last first); the result dropped.
  static std::string Sys(const char* name, const std::vector<std::string>& args = {}) {
    std::string s;
    for (size_t i = args.size(); i-- > 0;) s += (args[i].front() == '"' ? " push.s " : " push.i ") + args[i] + "\n";
    return s + " sys.d " + name + " " + std::to_string(args.size()) + "\n";
  }
  static std::string Int(i64 v) { return std::to_string(static_cast<i32>(static_cast<u32>(v))); }
  std::string PageArg() const { return std::to_string(ScriptHandleOfPage(page_)); }

  // Runs `body` as the main function after hooking every message event.
  i32 RunMessages(const std::string& body) {
    std::string head = ".entry main\n.lines 100\n";
    std::string hooks, handlers;
    for (size_t i = 0; i < std::size(kMessageEvents); ++i) {
      const std::string h = "h" + std::to_string(i);
      head += ".func " + h + " " + h + "\n";
      hooks += Sys("event_hook", {Int(kMessageEvents[i]), Int(qasm::FunctionKey(h))});
      handlers += h + ":\n push.i " + Int(kMessageEvents[i]) + "\n .word 0x8F1\n pop\n push.i 0\n ret\n";
    }
    const std::string name = "M" + std::to_string(runs_++);
    TScriptObject* o = Load(name.c_str(), head + "main:\n" + hooks + body + " ret\n" + handlers);
    if (!o) return -2;
    StartMain(o);
    return RunTicks(2000);
  }

  // The recorded events as "name:arg,arg ..." with the front page's handle shown as "pg".
  std::string Events() const {
    std::string s;
    const std::string pg = std::to_string(ScriptHandleOfPage(page_));
    for (const TRecordedEvent& e : Recorded()) {
      if (!s.empty()) s += ' ';
      for (size_t i = 0; i < std::size(kMessageEvents); ++i)
        if (kMessageEvents[i] == e.key) s += kMessageEventNames[i];
      for (size_t i = 0; i < e.args.size(); ++i) s += (i ? "," : ":") + (e.args[i] == pg ? std::string("pg") : e.args[i]);
    }
    return s;
  }

  TColor Pixel(i32 x, i32 y) const {
    const u8* q = page_->Row(y) + 3 * x;
    return static_cast<TColor>(q[2]) | (static_cast<TColor>(q[1]) << 8) | (static_cast<TColor>(q[0]) << 16);
  }

  // The newest log entry's body in UTF-8.
  static std::string LastLogEntry() {
    i32 start = 0;
    if (!LogEntryBefore(MessageLog(), kMessageLogBytes, &start)) return "";
    return Cp932ToUtf8(reinterpret_cast<const char*>(MessageLog().bytes + start));
  }
  static std::vector<std::string> LogBodies() { return texttest::LogBodies(true); }

  StubFontBackend stub_;
  TPage* page_ = nullptr;
  int runs_ = 0;
};

}  // namespace quenor::msgtest
