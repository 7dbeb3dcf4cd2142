// The message state: slots of the pending message, the console, captured texts, the voice
// list, the runtime reset and the page-source hooks.
#include <cstring>

#include "files/accessors.h"
#include "graphics/page.h"
#include "graphics/presenter.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "platform/sjis.h"
#include "vm/script_errors.h"
#include "vm/watch_list.h"

namespace quenor {
namespace {

TMessageTextState g_state{};
bool g_cut_reported = false;  // the current message was cut once already

// Copies up to 1,023 bytes into the slot, never splitting a character; true when all fitted.
bool FillSlot(TMessageSlot& slot, std::string_view text) {
  const size_t n = SjisCutLength(text, kMessageSlotBytes - 1);
  std::memcpy(slot.text, text.data(), n);
  slot.text[n] = '\0';
  slot.busy = 1;
  return n == text.size() || text[n] == '\0';
}

i32 FreeSlotIndex(i32 except) {
  for (i32 i = 0; i < kMessageSlots; ++i)
    if (i != except && !g_state.slots[i].busy) return i;
  return -1;
}

void ReportCut() {
  if (g_cut_reported) return;
  g_cut_reported = true;
  LogScriptError(SJ("message : メッセージが1023バイトを超えたので切り詰めました"));
}

}  // namespace

TMessageTextState& MessageText() { return g_state; }

TFontRecord& MessageConsole() {
  if (!g_state.console_ready) {
    g_state.console = NewFontRecord();
    g_state.console_ready = true;
  }
  return g_state.console;
}

TPage* ConsolePage() {
  TPage* p = MessageConsole().page;
  return p && IsPageLive(p) ? p : GetFrontPage();
}

const char* PendingMessage() { return g_state.current < 0 ? nullptr : g_state.slots[g_state.current].text; }

void SetPendingMessage(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  i32 slot = FreeSlotIndex(g_state.current);
  if (slot < 0) slot = g_state.current;  // every other slot busy: reuse the pending one
  if (!FillSlot(g_state.slots[slot], text)) ReportCut();
  if (g_state.current >= 0 && g_state.current != slot) g_state.slots[g_state.current].busy = 0;
  g_state.current = slot;
}

void FreePendingMessage() {
  if (g_state.current >= 0) {
    g_state.slots[g_state.current].busy = 0;
    g_state.slots[g_state.current].text[0] = '\0';
  }
  g_state.current = -1;
  g_state.folded = g_state.trailing_removed = false;
  g_cut_reported = false;
}

void AppendMessageText(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  AppendPageSourceLog(text);
  if (g_state.current < 0) {
    g_state.folded = g_state.trailing_removed = false;
    g_cut_reported = false;
    SetPendingMessage(text);
    return;
  }
  std::string joined(g_state.slots[g_state.current].text);
  joined.append(text);
  SetPendingMessage(joined);
}

void AppendCapturedText(char (&buffer)[kCapturedTextBytes], std::string_view text) {
  const size_t have = std::strlen(buffer);
  const size_t room = kCapturedTextBytes - 1 - have;
  const size_t n = SjisCutLength(text, room);
  std::memcpy(buffer + have, text.data(), n);
  buffer[have + n] = '\0';
}

void ClearVoiceList() {
  std::memset(g_state.voices, 0, sizeof g_state.voices);
  g_state.voice_count = 0;
}

void ResetMessageState() {
  for (TMessageSlot& s : g_state.slots) s.busy = 0;
  FreePendingMessage();
  ReleaseTextLinePage();
  g_state.skip_origin_newline = 0;
  g_state.window_open = 0;
  SetLogSuspendCount(0);
  // A replay belongs to a call frame, and the reset ends every thread.
  SetReplayRunning(false);
  g_state.voice_skip = GetVoiceSkipDef();
  // Every run starts with an empty log; loading a save puts its log back afterwards.
  ClearMessageLog();
}

i32 IsMessageWindowOpen() { return g_state.window_open; }
void SetMessageWindowOpen(i32 open) { g_state.window_open = open; }
i32 GetTextSpeedOverride() { return MessageConsole().speed; }

void ResetMessageTextForTests() {
  g_state = TMessageTextState{};
  g_state.current = -1;
  g_cut_reported = false;
  ClearMessageLog();
  SetLogSuspendCount(0);
  SetReplayRunning(false);
  SetLogWalkMode(TLogWalkMode::kBlock);
}

}  // namespace quenor
