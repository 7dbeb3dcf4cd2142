// Text commands: encoding and decoding, the executor, the ctrl opcode and the calls that
// write commands.
#include "graphics/text/text_command.h"

#include <cstdio>
#include <cstring>

#include "audio/channels.h"
#include "files/accessors.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/font_record.h"
#include "graphics/text/message_calls_common.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/interp.h"
#include "vm/lib_args.h"
#include "vm/script_clock.h"
#include "vm/thread.h"
#include "vm/watch_list.h"

namespace quenor {
namespace {

// Turns text commands, strings of a letter plus fixed-width fields, into changes of the message
// console and script events. The ctrl opcode and the system calls build such strings with
// EncodeTextCommand and pass them to ExecTextCommand, which logs each accepted command and reads
// its fields back with DecodeTextCommandField. Replayed commands enter the same executor with live
// 0, so a log entry has the same effect as the original. The shared state is the console record
// and the flags in MessageText(), some of which last for one command only.
constexpr char kHexTable[] = "00112233445566778899aAbBcCdDeEfF";
// Leaves room for the closing NUL in a face name field of kFaceNameBytes.
constexpr size_t kFaceMax = kFaceNameBytes - 1;

std::string_view UpToNul(const char* s) { return s ? std::string_view(s, std::strlen(s)) : std::string_view(); }

// A command shorter than `offset` gives an empty tail; a bare substr would throw.
std::string_view Tail(std::string_view cmd, size_t offset) { return offset < cmd.size() ? cmd.substr(offset) : std::string_view(); }

// Keeps a computed wake time off two values: 0 becomes 1, and kWakeForever becomes one less, so a
// timed wait cannot turn into an endless one.
u32 TimedWake(u32 t) {
  if (t == 0) return 1;
  if (t == kWakeForever) return kWakeForever - 1;
  return t;
}

// The answer depends on the font fields and the raster factor, so it is worked out again after the
// font changes or the record is replaced.
void RecomputeCacheMatch(TFontRecord& con) { con.cache_match = FontCacheMatches(con, GetRasterFactor()) ? 1 : 0; }

// The captured line survives when `clear_current` is false ("N"), which the ctrl opcode picks
// inside a quote so that a speech over several lines stays together.
void Newline(TMessageTextState& s, TFontRecord& con, bool clear_current) {
  con.cursor_x = con.console_x + con.indent;
  con.cursor_y += con.line_pitch;
  s.first_line_pending = 0;
  AppendPageSourceLog("\r\n");
  if (clear_current) s.current_text[0] = '\0';
  FireEvent(kEventNewline, 0, false);
}

// A field of -1 keeps the present value, except width, which is then half the size (size 25 gives
// 12). Size must therefore be stored before width. A missing field decodes as 0, not -1, and is
// applied.
void SetFontFromCommand(TFontRecord& con, std::string_view cmd) {
  const std::string face(Tail(cmd, 41));
  if (!face.empty()) SetFontRecordFace(con, face.c_str());
  const i32 size = DecodeTextCommandField(cmd, 1), width = DecodeTextCommandField(cmd, 11);
  const i32 pitch = DecodeTextCommandField(cmd, 21), prop = DecodeTextCommandField(cmd, 31);
  if (size != -1) con.size = size;
  con.width = width != -1 ? width : con.size / 2;
  if (pitch != -1) con.line_pitch = pitch;
  if (prop != -1) con.proportional = prop;
  RecomputeCacheMatch(con);
}

// Goes from the last field to the first so that the first ends on top of the stack. Fields 10, 20
// and four times -99 push 20, then 10, and the event gets a count of 2.
void PushValues(std::string_view cmd) {
  i32 n = 0;
  for (int i = 5; i >= 0; --i) {
    const i32 v = DecodeTextCommandField(cmd, kCommandFieldOffsets[i]);
    if (v == -99) continue;
    if (CurrentFrame()) StackPushInt(v);
    ++n;
  }
  FireEvent(kEventValues, CurrentFrame() ? n : 0, false);
}

// The male-voice and skip flags count for one voice: they are handed over first, then put back to
// 0 and to the default.
void PlayVoiceCommand(TMessageTextState& s, std::string_view cmd, i32 live) {
  const i32 loop = cmd.size() > 1 && cmd[1] >= '0' && cmd[1] <= '9' ? cmd[1] - '0' : 0;
  const std::string file(Tail(cmd, 2));
  PlayVoice(file.c_str(), loop, live, s.male_voice_next, s.voice_skip);
  s.male_voice_next = 0;
  s.voice_skip = GetVoiceSkipDef();
}

void NewPage(TMessageTextState& s, TFontRecord& con) {
  ClearVoiceList();
  con.no_wait = 0;
  con.speed = -1;
  con.indent = 0;
  con.cursor_x = con.console_x;
  con.cursor_y = con.console_y;
  // Raised while the captured texts still hold the finished page; they are emptied only
  // afterwards.
  FireEvent(kEventNewPage, 0, false);
  s.first_line_pending = 1;
  s.console_saved = 0;
  s.first_line_text[0] = '\0';
  s.current_text[0] = '\0';
  BeginPageSourceLog();
}

}  // namespace

// Each field takes exactly ten characters, so the tail of "f" after four fields starts at 1 + 40 =
// 41, where the decoder looks for the face. A NUL inside the tail ends it.
TTextCommand EncodeTextCommand(char letter, std::initializer_list<i32> fields, std::string_view tail) {
  TTextCommand c(1, letter);
  for (const i32 v : fields) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<u32>(v));
    c += buf;
  }
  c.append(tail.substr(0, tail.find('\0')));
  return c;
}

i32 DecodeTextCommandField(std::string_view cmd, i32 offset) {
  u32 value = 0;
  for (i32 i = 0; i < 8; ++i) {
    const size_t at = static_cast<size_t>(offset) + 2 + static_cast<size_t>(i);
    if (at >= cmd.size() || cmd[at] == '\0') break;
    // Halving the index folds both cases together: 'a' at 20 and 'A' at 21 both give 10.
    const char* hit = std::strchr(kHexTable, cmd[at]);
    const u32 digit = hit ? static_cast<u32>(hit - kHexTable) / 2 : 0;
    value = value * 16 + digit;
  }
  return static_cast<i32>(value);
}

i32 ExecTextCommand(const char* command, i32 live) {
  TMessageTextState& s = MessageText();
  const bool one_shot = s.skip_origin_newline != 0;
  // Used up by whatever command comes next, even one that is then ignored because of a replay.
  s.skip_origin_newline = 0;
  if (IsReplayRunning() && live) return 0;
  const std::string_view cmd = UpToNul(command);
  TFontRecord& con = MessageConsole();
  const char letter = cmd.empty() ? '\0' : cmd[0];
  // The swallowed newline returns before logging, so a replay does not see it either. It applies
  // only with the cursor exactly at the console's origin.
  if (letter == 'n' && one_shot && con.cursor_x == con.console_x && con.cursor_y == con.console_y) return 0;
  AppendLogCommand(cmd);
  auto field = [&](i32 offset) { return DecodeTextCommandField(cmd, offset); };
  switch (letter) {
    case 'N': Newline(s, con, false); break;
    case 'n': Newline(s, con, true); break;
    case 'P':
    case 'p':
      con.no_wait = 0;
      con.speed = -1;
      if (letter == 'p') ShowScriptLineCaption();
      FireEvent(letter == 'p' ? kEventClickWait : kEventPageWait, 0, false);
      break;
    case 'c':
      con.color = static_cast<TColor>(field(1));
      con.shadow = static_cast<TColor>(field(11));
      break;
    case 'f': SetFontFromCommand(con, cmd); break;
    case 'g': PushValues(cmd); break;
    case 'l':
      con.cursor_x = field(1);
      con.cursor_y = field(11);
      break;
    case 'o':
      // Copied before the cursor moves, so "r" returns to the position before the offset. The copy
      // is the whole record: colours, font and speed come back too.
      s.saved_console = con;
      s.saved_copy_taken = true;
      s.console_saved = 1;
      con.cursor_x += field(1);
      con.cursor_y += field(11);
      break;
    case 'r':
      // The copy stays valid after use, so a second "r" restores the same state; without an
      // earlier "o" the console is left as it is.
      if (s.saved_copy_taken) con = s.saved_console;
      RecomputeCacheMatch(con);
      s.console_saved = 0;
      break;
    case 's': con.speed = field(1); break;
    case 't':
      // After "z", timed waits are skipped until "p", "P" or "w" clears no_wait.
      if (!con.no_wait && CurrentFrame()) {
        CurrentFrame()->wake_time = TimedWake(static_cast<u32>(GetScriptTime()) + static_cast<u32>(field(1)));
      }
      break;
    case 'v': PlayVoiceCommand(s, cmd, live); break;
    case 'w': NewPage(s, con); break;
    case 'x':
      if (CurrentFrame()) {
        StackPushString(std::string(Tail(cmd, 1)).c_str());
        FireEvent(kEventString, 1, false);
      } else {
        FireEvent(kEventString, 0, false);
      }
      break;
    case 'z': con.no_wait = 1; break;
    default: break;
  }
  return 0;
}

void ExecCtrlOpcode(u16) {
  const u16 len = ReadCodeU16();
  TCallFrame* f = CurrentFrame();
  if (!f || !f->ip) return;  // the operand ran past the code
  const u8* bytes = ReadCodeBytes(len);
  if (!bytes || !f->ip || len == 0) return;
  const char* inline_text = reinterpret_cast<const char*>(bytes);
  // The inline bytes need not end in a NUL; the length bounds the search for one.
  const std::string inline_cmd(inline_text, strnlen(inline_text, len));
  if (inline_cmd.empty()) return;
  const char letter = inline_cmd[0];
  // Depth 1 is the top of the stack; a depth the frame does not hold reads as 0 or "".
  auto at = [&](i32 d) -> const TValue* { return d <= f->top - f->base ? &StackTop()[1 - d] : nullptr; };
  // Operands are read deepest first, which puts the fields in the order the script pushed them.
  // They must be encoded before pop removes them.
  auto num = [&](i32 d) { const TValue* v = at(d); return v ? ValueToInt(*v) : 0; };
  auto text = [&](i32 d, size_t max) {
    const TValue* v = at(d);
    if (!v || v->type != kTypeString || !v->payload.s) return std::string();
    const std::string_view t(v->payload.s->text, StringLength(v->payload.s));
    return std::string(t.substr(0, SjisCutLength(t, max)));
  };
  // Stops at the frame's base, so a short stack is not popped into the caller's values.
  auto pop = [&](i32 n) {
    for (i32 i = 0; i < n && f->top > f->base; ++i) StackPop();
  };
  TTextCommand cmd;
  switch (letter) {
    case 'c':
    case 'l':
    case 'o':
      cmd = EncodeTextCommand(letter, {num(2), num(1)});
      pop(2);
      break;
    case 'f':
      cmd = EncodeTextCommand('f', {num(5), num(4), num(3), num(1)}, text(2, kFaceMax));
      pop(5);
      break;
    case 'g':
      cmd = EncodeTextCommand('g', {num(6), num(5), num(4), num(3), num(2), num(1)});
      pop(6);
      break;
    case 's':
    case 't':
      cmd = EncodeTextCommand(letter, {num(1)});
      pop(1);
      break;
    case 'x':
      cmd = "x" + text(1, kMessageSlotBytes - 1);
      pop(1);
      break;
    case 'n':
      cmd = MessageText().inside_quote ? "N" : "n";
      break;
    // Prints the top value into the pending message instead of running a command: the float 1.5
    // becomes "1.500000", and a value of another type adds an empty text.
    case 'd': {
      std::string printed;
      if (const TValue* v = at(1)) {
        char buf[64];
        if (v->type == kTypeInt) {
          std::snprintf(buf, sizeof buf, "%d", v->payload.i);
          printed = buf;
        } else if (v->type == kTypeFloat) {
          std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v->payload.f));
          printed = buf;
        } else if (v->type == kTypeString) {
          printed = text(1, kMessageSlotBytes - 1);
        }
      }
      pop(1);
      AppendMessageText(printed);
      return;
    }
    default:
      // Letters without stack operands, such as "p", "v" or "w", run exactly as written inline.
      cmd = inline_cmd;
      break;
  }
  ExecTextCommand(cmd.c_str(), 1);
}

namespace {

using lib::ArgInt;
using lib::ArgText;

i32 SysTextColor(i32 argc, bool) {
  const i32 colour = ArgInt(argc, 1, 0), shadow = ArgInt(argc, 2, -1);
  TFontRecord& con = MessageConsole();
  // Set directly as well, because the executor ignores live commands during a replay; the colours
  // change even then.
  con.color = static_cast<TColor>(colour);
  con.shadow = static_cast<TColor>(shadow);
  ExecTextCommand(EncodeTextCommand('c', {colour, shadow}).c_str(), 1);
  return lib::PushInt(0);
}

// An omitted size or pitch stays as it is and an omitted width follows the size, but an omitted
// last argument sets proportional to 0. The face is cut between characters.
i32 SysTextFont(i32 argc, bool) {
  const std::string face = ArgText(argc, 1);
  const std::string cut = face.substr(0, SjisCutLength(face, kFaceMax));
  const TTextCommand cmd = EncodeTextCommand(
      'f', {ArgInt(argc, 2, -1), ArgInt(argc, 3, -1), ArgInt(argc, 4, -1), ArgInt(argc, 5, 0)}, cut);
  ExecTextCommand(cmd.c_str(), 1);
  return lib::PushInt(0);
}

i32 SysTextLocate(i32 argc, bool) {
  ExecTextCommand(EncodeTextCommand('l', {ArgInt(argc, 1, 0), ArgInt(argc, 2, 0)}).c_str(), 1);
  return lib::PushInt(0);
}

i32 SysTextNewPage(i32 argc, bool drop) {
  // The call is ended before "w" runs, so the new-page event is raised after it, and no result is
  // pushed here.
  msgcall::EndCallFirst(argc, drop);
  ExecTextCommand("w", 1);
  return 0;
}

}  // namespace

void RegisterTextCommandSyscalls() {
  RegisterSyscall(0x5FDCCCEE, SysTextColor, TSyscallKind::kPlain);
  RegisterSyscall(0x06B3C8AC, SysTextFont, TSyscallKind::kPlain);
  RegisterSyscall(0xBA81EF8D, SysTextLocate, TSyscallKind::kPlain);
  RegisterSyscall(0xB5A1E3C9, SysTextNewPage, TSyscallKind::kControl);
  SetTextCommandRunner(&ExecTextCommand);
}

}  // namespace quenor
