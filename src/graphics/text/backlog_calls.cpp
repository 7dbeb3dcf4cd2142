// The backlog system calls: replaying a page or block through the message layout, the walks
// and counts by pages and blocks, dropping the last page, suspending the log and clearing it.
#include <cstring>

#include "graphics/text/message_calls_common.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "graphics/text/text_command.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/lib_args.h"
#include "vm/thread.h"

namespace quenor {
namespace {

using lib::ArgInt;
using lib::PushInt;

constexpr u32 kReplayRewind = kSyscallInstructionBytes;

struct TReplay {
  bool p_replayed = false;
  bool first_entry = false;  // the entry at the start position is still to come
  u64 owner_serial = 0;      // the thread that runs it
};
TReplay g_replay;

bool IsText(std::string_view body) { return body.empty() || body[0] != '\\'; }

// A replayed voice entry ("v", loop digit, file) goes into the page's voice list: the open
// record, else the one the next line with the opening bracket completes.
void RecordReplayVoice(std::string_view cmd) {
  TMessageTextState& s = MessageText();
  const i32 count = s.voice_count;
  if (count >= kVoiceRecords) return;
  TVoiceRecord& r = count > 0 && s.voices[count - 1].open ? s.voices[count - 1] : s.voices[count];
  const std::string file(cmd.size() > 2 ? cmd.substr(2) : std::string_view());
  if (!r.file[0]) {
    SjisCopy(r.file, sizeof r.file, file.c_str());
  } else if (!r.more_files[0]) {
    SjisCopy(r.more_files, sizeof r.more_files, file.c_str());
  } else {
    const size_t have = std::strlen(r.more_files);
    if (have + 1 < sizeof r.more_files) {
      r.more_files[have] = ',';
      SjisCopy(r.more_files + have + 1, sizeof r.more_files - have - 1, file.c_str());
    }
  }
}

void FinishReplay(TCallFrame* f, i32 argc, bool drop) {
  TMessageTextState& s = MessageText();
  TFontRecord& con = MessageConsole();
  if (s.voice_count > 0) {
    TVoiceRecord& last = s.voices[s.voice_count - 1];
    if (last.height == 0) last.height = con.cursor_y + con.line_pitch - last.top_y;
  }
  msgcall::EndCallFirst(argc, drop);
  f->replay_pos = 0;
  con.no_wait = 0;
  SetReplayRunning(false);
  g_replay = TReplay{};
}

// One run of the replay: one entry handled, or one line of the replayed text drawn. The call
// moves its own IP back until the replay is finished.
i32 Replay(i32 argc, bool drop) {
  TCallFrame* f = CurrentFrame();
  if (!f) return 0;
  TFontRecord& con = MessageConsole();
  i32 pos;
  if (f->replay_pos == 0) {
    SetReplayRunning(true);
    g_replay = TReplay{};
    g_replay.first_entry = true;
    g_replay.owner_serial = CurrentThread() ? CurrentThread()->serial : 0;
    SetLogWalkMode(TLogWalkMode::kBlock);
    pos = ArgInt(argc, 1, -1);
    if (pos == -1 || pos == -2) pos = FindPrevLogStart(pos);
  } else {
    pos = f->replay_pos - 1;
  }
  // Position 0 is an entry too: the frame keeps pos + 1, so that 0 still means "none".
  f->replay_pos = pos + 1;
  if (PendingMessage() && ShowMessageLine(kReplayRewind) == 1) return 0;
  std::string_view body;
  i32 size = 0;
  // The end of the log, or an entry that does not parse, ends the replay.
  if (pos < 0 || pos >= kMessageLogBytes || !LogEntryAt(MessageLog(), pos, &body, &size)) {
    FinishReplay(f, argc, drop);
    return 0;
  }
  const bool first = g_replay.first_entry;
  g_replay.first_entry = false;
  f->replay_pos = pos + size + 1;
  if (IsText(body)) {
    SetPendingMessage(body);
    msgcall::RewindFrame(f, kReplayRewind);
    return 0;
  }
  const std::string cmd(body.substr(1));
  const char letter = cmd.empty() ? '\0' : cmd[0];
  if ((letter == 'w' && !first) ||
      (letter == 'n' && GetLogWalkMode() == TLogWalkMode::kBlock && !first && g_replay.p_replayed)) {
    f->replay_pos = pos + 1;
    FinishReplay(f, argc, drop);
    return 0;
  }
  msgcall::RewindFrame(f, kReplayRewind);
  const bool skip_first = first && (letter == 'w' || (letter == 'n' && GetLogWalkMode() == TLogWalkMode::kBlock));
  if (skip_first || letter == 'c') return 0;
  if (letter == 'p') {
    g_replay.p_replayed = true;
    ExecTextCommand("P", 0);
  } else if (letter == 'v') {
    RecordReplayVoice(cmd);
    if (!con.no_wait) ExecTextCommand(cmd.c_str(), 0);
  } else {
    ExecTextCommand(cmd.c_str(), 0);
  }
  return 0;
}

i32 SysBacklogReplay(i32 argc, bool drop) { return Replay(argc, drop); }
i32 SysBacklogReplayNowait(i32 argc, bool drop) {
  MessageConsole().no_wait = 1;
  return Replay(argc, drop);
}

// Steps back with FindPrevLogStart until the position stops changing; the steps, the last
// included.
i32 CountStarts(bool blocks) {
  i32 n = 1;
  i32 p = FindPrevLogStart(-1);
  if (blocks) SetLogWalkMode(TLogWalkMode::kBlock);
  for (;;) {
    const i32 q = FindPrevLogStart(p);
    if (q == p) return n;
    p = q;
    ++n;
  }
}

i32 SysBacklogCountPages(i32, bool) { return PushInt(CountStarts(false)); }
i32 SysBacklogCountBlocks(i32, bool) { return PushInt(CountStarts(true)); }

i32 SysBacklogBlockPos(i32 argc, bool) {
  i32 p = FindPrevLogStart(-2);
  for (i32 i = 1; i < ArgInt(argc, 1, 0); ++i) {
    const i32 q = FindPrevLogStart(p);
    if (q == p) break;
    p = q;
  }
  return PushInt(p);
}

i32 Walk(i32 argc, TLogWalkMode mode, bool back) {
  SetLogWalkMode(mode);
  const i32 pos = ArgInt(argc, 1, -1);
  return PushInt(back ? FindPrevLogStart(pos) : FindNextLogStart(pos));
}
i32 SysBacklogPrevBlock(i32 argc, bool) { return Walk(argc, TLogWalkMode::kBlock, true); }
i32 SysBacklogNextBlock(i32 argc, bool) { return Walk(argc, TLogWalkMode::kBlock, false); }
i32 SysBacklogPrevPage(i32 argc, bool) { return Walk(argc, TLogWalkMode::kPage, true); }
i32 SysBacklogNextPage(i32 argc, bool) { return Walk(argc, TLogWalkMode::kPage, false); }

i32 SysBacklogDropLastPage(i32, bool) {
  const i32 p = FindPrevLogStart(FindPrevLogStart(-1));
  TMessageLog& log = MessageLog();
  if (p >= 0 && IsLogPageStart(log, p) == 1) {
    const i32 keep = p + 5;
    std::memmove(log.bytes + kMessageLogBytes - keep, log.bytes, static_cast<size_t>(keep));
    std::memset(log.bytes, 0, static_cast<size_t>(kMessageLogBytes - keep));
  }
  return PushInt(0);
}

i32 SysBacklogSuspend(i32, bool) {
  SetLogSuspendCount(GetLogSuspendCount() + 1);
  return PushInt(0);
}
i32 SysBacklogResume(i32, bool) {
  SetLogSuspendCount(GetLogSuspendCount() - 1);
  return PushInt(0);
}
i32 SysBacklogClear(i32, bool) {
  ClearMessageLog();
  return PushInt(0);
}

// A replay ends with the thread that runs it.
void ForgetReplayOfThread(TScriptThread* t) {
  if (IsReplayRunning() && t && t->serial == g_replay.owner_serial) {
    SetReplayRunning(false);
    g_replay = TReplay{};
  }
}

}  // namespace

void RegisterBacklogSyscalls() {
  AddThreadResetHook(&ForgetReplayOfThread);
  constexpr TSyscallKind P = TSyscallKind::kPlain, C = TSyscallKind::kControl;
  static const msgcall::TCallRow kCalls[] = {
      {0x59180BBB, SysBacklogReplay, C},      {0x307F28BC, SysBacklogReplayNowait, C},
      {0x88B4B26C, SysBacklogCountPages, P},  {0x3F401BBD, SysBacklogCountBlocks, P},
      {0x2CB1BC41, SysBacklogBlockPos, P},    {0x6621F84D, SysBacklogPrevBlock, P},
      {0x728876A3, SysBacklogNextBlock, P},   {0x0C6D0129, SysBacklogPrevPage, P},
      {0x6E080825, SysBacklogNextPage, P},    {0x8D8D8817, SysBacklogDropLastPage, P},
      {0xD4066E31, SysBacklogSuspend, P},     {0x4133D7A9, SysBacklogResume, P},
      {0xE6A97E70, SysBacklogClear, P},
  };
  msgcall::RegisterCalls(kCalls);
}

}  // namespace quenor
