// The message run: one line of the pending message laid out and drawn per run, with the log
// entry, the window, speaker-name, page and line events around it; and the text opcodes.
#include <algorithm>
#include <cstring>

#include "files/accessors.h"
#include "graphics/page.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/message_calls_common.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "platform/sjis.h"
#include "vm/events.h"
#include "vm/interp.h"
#include "vm/script_clock.h"
#include "vm/script_errors.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// Shows the pending message in small steps. ShowMessageLine does one step per run, such as raising
// an event or drawing a line, and winds the instruction pointer back so that the same instruction
// runs again. The remaining text, folding flags, cursor and indent live in the shared message
// state between runs, and each step changes them so that the next run gets past it. An empty
// pending text ends the sequence without winding back. OpText fills the message and OpShow runs
// it.
bool Has(std::string_view text, const char* utf8) { return SjisFindString(text, SJ(utf8)) != std::string_view::npos; }

// The pending message's text replaced by a shorter one (what is left of it).
void KeepPending(const std::string& text) {
  TMessageTextState& s = MessageText();
  // An empty text keeps its slot current, so the next run finds it empty and frees it.
  if (s.current < 0) return;
  char* slot = s.slots[s.current].text;
  const size_t n = std::min(text.size(), kMessageSlotBytes - 1);
  std::memmove(slot, text.data(), n);
  slot[n] = '\0';
}

void PushInt(i32 v) {
  if (CurrentFrame()) StackPushInt(v);
}

// PushInt pushes nothing without a frame, so the argument count drops to 0 to match.
void Raise(u32 key, i32 n) { FireEvent(key, CurrentFrame() ? n : 0, false); }

// The page is full: back to the console origin and the page event.
void PageFull(TFontRecord& con, const std::string& text, TCallFrame* f, u32 rewind) {
  const bool forced = IsForcedSkip() != 0;
  if (!forced) {
    const char* fmt = SJ("message : ページからはみ出しました\n%s");
    if (GetHamideOut()) ReportScriptError(fmt, text.c_str());
    else LogScriptError(fmt, text.c_str());
  }
  // With the cursor at the console's top, the page-full test fails on the next run and the text
  // still pending is drawn.
  con.cursor_x = con.console_x;
  con.cursor_y = con.console_y;
  con.indent = 0;
  msgcall::RewindFrame(f, rewind);
  if (!forced) ShowScriptLineCaption();
  Raise(kEventNewPage, 0);
}

}  // namespace

// Returns 0 when nothing is left to show and 1 when another run is needed.
i32 ShowMessageLine(u32 rewind) {
  TMessageTextState& s = MessageText();
  TCallFrame* f = CurrentFrame();
  if (s.current < 0) return 0;
  std::string text = s.slots[s.current].text;
  if (text.empty()) {
    FreePendingMessage();
    return 0;
  }
  const bool replay = IsReplayRunning();
  // The pointer already stands past the instruction, so `rewind` is subtracted to get its address.
  // That address marks the message as logged, as the later runs see only its remainder.
  const u8* instruction = f && f->ip ? f->ip - rewind : nullptr;
  if (instruction != s.last_logged && !replay && GetLogSuspendCount() == 0) {
    AppendLogText(text);
    s.last_logged = instruction;
  }
  if (!s.window_open && !replay) {
    msgcall::RewindFrame(f, rewind);
    PushInt(0);
    PushInt(0);
    Raise(kEventWindowOpen, 2);
    // Without this the next run would raise the same event again instead of going on to the text.
    s.window_open = 1;
    return 1;
  }
  if (Has(text, "「")) s.inside_quote = 1;
  // Tested second, so a text holding both brackets leaves the flag at 0.
  if (Has(text, "」")) s.inside_quote = 0;
  bool leading_removed = false;
  if (GetNamePopup()) {
    std::string name;
    if (SplitSpeakerName(text, &name)) {
      // The shortened text must be stored before the event, or the next run would split off the
      // name again.
      KeepPending(text);
      msgcall::RewindFrame(f, rewind);
      if (CurrentFrame()) StackPushString(name.c_str());
      Raise(kEventSpeakerName, 1);
      return 1;
    }
    const TBracketFold fold = FoldBrackets(text);
    if (fold.leading_removed || fold.trailing_removed) {
      // Kept in the state because later runs see only the rest of the text; it makes the layout
      // treat （） and 『』 like the outer brackets.
      s.folded = true;
      KeepPending(text);
    }
    if (fold.trailing_removed) s.trailing_removed = true;
    leading_removed = fold.leading_removed;
  }
  TFontRecord& con = MessageConsole();
  // The page is full, unless the cursor already stands at the top (the page cannot get emptier:
  // the text is drawn there even when it does not fit the console's height).
  if (con.console_y + con.console_h - con.size < con.cursor_y && con.cursor_y != con.console_y) {
    // With console_y 100, console_h 100 and size 24, a line may start no lower than 176.
    PageFull(con, text, f, rewind);
    return 1;
  }
  TLineLayout lay;
  bool skipped_unread = false;
  if (IsForcedSkip()) {
    skipped_unread = IsLineRead() == 0;
    // lay stays empty, so a forced skip takes the empty-line path below and the next run frees the
    // message.
    KeepPending(std::string());
  } else {
    const i32 k = GetRasterFactor();
    TConsoleWidths widths{SelectTextFont(con, k) != 0, k};
    TLineLayoutParams p;
    // From the cursor to the console's right edge: console_x 40, console_w 600 and cursor_x 100
    // leave 540.
    p.available = con.console_x + con.console_w - con.cursor_x;
    p.cell_width = con.width;
    p.kinsoku_type = GetKinsokuType();
    // A line starts at the hanging indent, not at the console's edge.
    p.at_line_start = con.cursor_x == con.console_x + con.indent;
    p.space_indent = GetSpaceIndent() != 0;
    p.indent_offset = GetIndentOffset();
    p.folded = s.folded;
    p.indent = con.indent;
    lay = LayoutMessageLine(text, p, &ConsoleCharWidth, &widths);
    con.indent = lay.indent;
    text.erase(0, lay.consumed);
    KeepPending(text);
  }
  // Reached on a forced skip, when only dropped spaces were left, or when nothing fitted after the
  // cursor.
  if (lay.line.empty()) {
    msgcall::RewindFrame(f, rewind);
    con.cursor_x = con.console_x + con.indent;
    con.cursor_y += con.line_pitch;
    s.first_line_pending = 0;
    if (skipped_unread) Raise(kEventSkippedLine, 0);
    return 1;
  }
  const std::string drawn = DrawnLineText(lay.line);
  if (GetLogSuspendCount() == 0 && !s.console_saved) {
    AppendCapturedText(s.current_text, drawn);
    if (s.first_line_pending) AppendCapturedText(s.first_line_text, drawn);
  }
  if ((Has(lay.line, "「") || leading_removed) && s.voice_count < kVoiceRecords) {
    TVoiceRecord& r = s.voices[s.voice_count];
    r.open = 1;
    // Only a record with a file name is counted; otherwise the next opening bracket uses the same
    // record.
    if (r.file[0]) {
      r.top_y = con.cursor_y;
      ++s.voice_count;
    }
  }
  TPage* page = ConsolePage();
  TRect rect{};
  const i32 advance = RenderText(&con, page, drawn, &rect, true);
  const bool pending_empty = text.empty();
  // Folding may have removed the closing bracket, so the end of the message then stands in for it.
  if ((Has(lay.line, "」") || (s.trailing_removed && pending_empty)) && s.voice_count > 0) {
    TVoiceRecord& r = s.voices[s.voice_count - 1];
    r.open = 0;
    // The height runs to the bottom of the closing line: top_y 100, cursor_y 130 and line_pitch 30
    // give 60.
    if (r.height == 0) r.height = con.cursor_y + con.line_pitch - r.top_y;
  }
  if (pending_empty) {
    FreePendingMessage();
    s.last_logged = nullptr;
    // The cursor stays behind the last line's text, so the next message continues on the same
    // line.
    con.cursor_x += advance;
  } else {
    con.cursor_x = con.console_x + con.indent;
    con.cursor_y += con.line_pitch;
    s.first_line_pending = 0;
  }
  msgcall::RewindFrame(f, rewind);
  // Pushed in reverse, so the page handle ends on top, followed by x, y, w, h and the no-wait
  // flag.
  PushInt(con.no_wait);
  PushInt(rect.h);
  PushInt(rect.w);
  PushInt(rect.y);
  PushInt(rect.x);
  PushInt(page ? static_cast<i32>(ScriptHandleOfPage(page)) : 0);
  Raise(kEventLineDrawn, 6);
  return 1;
}

namespace {

void OpText(u16) {
  const u16 len = ReadCodeU16();
  TCallFrame* f = CurrentFrame();
  if (!f || !f->ip) return;
  const u8* bytes = ReadCodeBytes(len);
  if (!bytes) return;
  const char* text = reinterpret_cast<const char*>(bytes);
  // The text ends at its first NUL or, without one, at the length given in the code.
  AppendMessageText(std::string_view(text, strnlen(text, len)));
}

// Two bytes is the whole instruction, so winding back by 2 makes it run again.
void OpShow(u16) { ShowMessageLine(2); }

}  // namespace

void RegisterMessageOpcodes() {
  RegisterOpcodeHandler(0x840, OpText);
  RegisterOpcodeHandler(0x841, OpShow);
  RegisterOpcodeHandler(0x842, ExecCtrlOpcode);
}

}  // namespace quenor
