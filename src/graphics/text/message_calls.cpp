// The text-state system calls: console and cursor, font size, the message window, no-wait,
// the one-shots, the voice list and the captured texts; and the message module's registration.
#include "files/accessors.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/text/message_calls_common.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/lib_args.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

using lib::ArgInt;
using lib::PushInt;

// Gives scripts access to the message text state. Most handlers read or set fields of the shared
// TMessageTextState or its console record and push their result at once. The two window calls go
// through WindowCall, which ends the call itself before an event is raised, so they are registered
// as control calls and the rest as plain ones. Registration also installs the message opcodes and
// a page release hook that covers both the live and the saved console.
TMessageTextState& S() { return MessageText(); }
TFontRecord& Con() { return MessageConsole(); }

i32 SysConsoleSet(i32 argc, bool) {
  TPage* page = PageFromHandle(static_cast<u32>(ArgInt(argc, 1, 0)));
  if (!page) {
    ReportScriptError(SJ("console_set : ページが存在しません"));
    // The front page stands in for a missing one, so the position and size below are still applied
    // after the report.
    page = GetFrontPage();
  }
  TFontRecord& c = Con();
  c.page = page;
  // The cursor starts at the console origin, so both relative cursor reads give 0 right after this
  // call.
  c.console_x = c.cursor_x = ArgInt(argc, 2, 0);
  c.console_y = c.cursor_y = ArgInt(argc, 3, 0);
  c.console_w = ArgInt(argc, 4, 0);
  c.console_h = ArgInt(argc, 5, 0);
  return PushInt(0);
}

i32 SysTextCursorSet(i32 argc, bool) {
  // These are absolute page coordinates, not offsets from the console origin.
  Con().cursor_x = ArgInt(argc, 1, 0);
  Con().cursor_y = ArgInt(argc, 2, 0);
  return PushInt(0);
}

i32 SysTextCursorX(i32, bool) { return PushInt(Con().cursor_x); }
i32 SysTextCursorY(i32, bool) { return PushInt(Con().cursor_y); }
// With console_x 40 and cursor_x 100 this pushes 60.
i32 SysTextCursorRelX(i32, bool) { return PushInt(Con().cursor_x - Con().console_x); }
i32 SysTextCursorRelY(i32, bool) { return PushInt(Con().cursor_y - Con().console_y); }
i32 SysTextFontSize(i32, bool) { return PushInt(Con().size); }

// The window calls end first, then raise their event with (a, b), a on top.
void WindowCall(i32 argc, bool drop, bool open) {
  // The arguments must be read before EndCallFirst removes them from the stack.
  const i32 a = ArgInt(argc, 1, 0), b = ArgInt(argc, 2, 0);
  msgcall::EndCallFirst(argc, drop);
  // Only a real change of state raises the event, and a replay raises none.
  if ((S().window_open != 0) != open && !IsReplayRunning()) {
    StackPushInt(b);
    StackPushInt(a);
    FireEvent(open ? kEventWindowOpen : kEventWindowClose, 2, false);
  }
  // The flag is set even when no event was raised, so it also follows the calls made during a
  // replay.
  S().window_open = open ? 1 : 0;
}
i32 SysMessageWindowOpen(i32 argc, bool drop) {
  WindowCall(argc, drop, true);
  // No PushInt here: EndCallFirst has already left the result, and a second push would unbalance
  // the stack.
  return 0;
}
i32 SysMessageWindowClose(i32 argc, bool drop) {
  WindowCall(argc, drop, false);
  return 0;
}
i32 SysMessageWindowIsOpen(i32, bool) { return PushInt(S().window_open); }

i32 SysTextNowaitOn(i32, bool) {
  Con().no_wait = 1;
  return PushInt(0);
}
i32 SysTextNowaitOff(i32, bool) {
  Con().no_wait = 0;
  return PushInt(0);
}
i32 SysTextSkipOriginNewline(i32, bool) {
  S().skip_origin_newline = 1;
  return PushInt(0);
}
i32 SysVoiceNextMale(i32, bool) {
  S().male_voice_next = 1;
  return PushInt(0);
}
i32 SysVoiceNextSkip(i32, bool) {
  S().voice_skip = 1;
  return PushInt(0);
}

// Record i of the page's voice list, null outside the 20 records.
const TVoiceRecord* Voice(i32 argc) {
  // The index is checked against the capacity, not against voice_count, so a record past the count
  // is still readable. Outside the capacity the callers fall back to an empty text or 0.
  const i32 i = ArgInt(argc, 1, 0);
  return i >= 0 && i < kVoiceRecords ? &S().voices[i] : nullptr;
}
i32 SysVoiceListCount(i32, bool) { return PushInt(S().voice_count); }
i32 SysVoiceListFile(i32 argc, bool) {
  const TVoiceRecord* r = Voice(argc);
  return lib::PushText(r ? r->file : "");
}
i32 SysVoiceListFile2(i32 argc, bool) {
  const TVoiceRecord* r = Voice(argc);
  return lib::PushText(r ? r->more_files : "");
}
i32 SysVoiceListY(i32 argc, bool) {
  const TVoiceRecord* r = Voice(argc);
  return PushInt(r ? r->top_y : 0);
}
i32 SysVoiceListHeight(i32 argc, bool) {
  const TVoiceRecord* r = Voice(argc);
  return PushInt(r ? r->height : 0);
}
i32 SysTextFirstLineGet(i32, bool) { return lib::PushText(S().first_line_text); }
i32 SysTextCurrentGet(i32, bool) { return lib::PushText(S().current_text); }

// The saved console holds a page pointer of its own, so clearing the live record alone would leave
// a stale one behind.
void ForgetReleasedPage(TPage* page) {
  ForgetPageInRecord(MessageConsole(), page);
  ForgetPageInRecord(MessageText().saved_console, page);
}

}  // namespace

void RegisterMessageTextSyscalls() {
  // The static initializer runs once, so registering the calls again does not add a second hook.
  static const bool hooked = (AddPageReleaseHook(&ForgetReleasedPage), true);
  (void)hooked;
  RegisterMessageOpcodes();
  constexpr TSyscallKind P = TSyscallKind::kPlain, C = TSyscallKind::kControl;
  static const msgcall::TCallRow kCalls[] = {
      {0x403960F8, SysConsoleSet, P},           {0xF1F8A206, SysTextCursorSet, P},
      {0x0E42730D, SysTextCursorX, P},          {0x934D927B, SysTextCursorY, P},
      {0x5131E234, SysTextCursorRelX, P},       {0xCC3E0342, SysTextCursorRelY, P},
      {0x82FD765B, SysTextFontSize, P},         {0xA2743878, SysMessageWindowOpen, C},
      {0x979D1F16, SysMessageWindowClose, C},   {0x5B87A41D, SysMessageWindowIsOpen, P},
      {0x30FA2A29, SysTextNowaitOn, P},         {0x5C9ED743, SysTextNowaitOff, P},
      {0x0542E1B7, SysTextSkipOriginNewline, P}, {0xDF9F7749, SysVoiceNextMale, P},
      {0xACCF4004, SysVoiceNextSkip, P},        {0xB0CE081A, SysVoiceListCount, P},
      {0x25D92502, SysVoiceListFile, P},        {0xBBF35806, SysVoiceListFile2, P},
      {0x507F22C6, SysVoiceListY, P},           {0x824D124F, SysVoiceListHeight, P},
      {0x05EA6E4D, SysTextFirstLineGet, P},     {0x8CFC4573, SysTextCurrentGet, P},
  };
  msgcall::RegisterCalls(kCalls);
}

}  // namespace quenor
