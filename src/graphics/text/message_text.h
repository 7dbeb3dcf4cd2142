// Message text: the pending message in its slots, the message console, the text-state flags,
// the captured texts and the voice list of the page; the line layout with the line-breaking
// sets, the speaker-name split and bracket folding; the message run of the text opcodes; and
// the runtime reset of all of it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/text/font_record.h"
#include "platform/types.h"

namespace quenor {

// ---- state ----------------------------------------------------------------------------------

constexpr int kMessageSlots = 4;
constexpr size_t kMessageSlotBytes = 1024;   // a message holds at most 1,023 bytes and the NUL
constexpr size_t kCapturedTextBytes = 1028;  // the captured texts: 1,027 bytes and the NUL
constexpr int kVoiceRecords = 20;
constexpr size_t kVoiceFileBytes = 260;
constexpr size_t kLineWidthEntries = 1025;

struct TMessageSlot {
  char text[kMessageSlotBytes];
  i32 busy;
};

// One quoted speech of the page whose voice file is known (filled by a replay).
struct TVoiceRecord {
  i32 top_y;
  i32 height;  // 0: not yet known
  i32 open;    // from the line with the opening bracket to the line with the closing one
  char file[kVoiceFileBytes];
  char more_files[kVoiceFileBytes];  // further files, joined by ","
};

struct TMessageTextState {
  TMessageSlot slots[kMessageSlots];
  i32 current = -1;  // index of the pending message's slot, -1 none
  TFontRecord console;
  bool console_ready;
  TFontRecord saved_console;  // the copy the "o" command takes
  bool saved_copy_taken;
  TVoiceRecord voices[kVoiceRecords];
  i32 voice_count;
  i32 window_open;
  i32 inside_quote;
  i32 first_line_pending;
  i32 console_saved;
  i32 skip_origin_newline;
  i32 male_voice_next;
  i32 voice_skip;
  const u8* last_logged;  // the instruction whose text was logged last
  // Bracket folding of the pending message (kept until the message is drawn out).
  bool folded;
  bool trailing_removed;
  char current_text[kCapturedTextBytes];
  char first_line_text[kCapturedTextBytes];
};

TMessageTextState& MessageText();
// The message console, made from the template (on the front page) on first use.
TFontRecord& MessageConsole();
// The console's page, or the front page when it has none or it is not live.
TPage* ConsolePage();

// The pending message (null when none) and the slot calls.
const char* PendingMessage();
// Puts `text` (cut to 1,023 bytes) into a free slot as the pending message; the slot that was
// pending is freed.
void SetPendingMessage(std::string_view text);
void FreePendingMessage();
// Text opcode: appends to the pending message (a new one when none is pending). The result
// is cut at 1,023 bytes (never inside a character) and the cut is logged once per message.
void AppendMessageText(std::string_view text);

// Appends to a captured text, cut at 1,027 bytes (never inside a character).
void AppendCapturedText(char (&buffer)[kCapturedTextBytes], std::string_view text);
void ClearVoiceList();

// Runtime reset: frees the pending message, releases the text line page, clears the
// skip-origin-newline one-shot, the window-open flag, the log-suspend count and the replay
// flag, sets the voice-skip flag to env VOICESKIPDEF, and zeroes the message log (a saved
// game's log is put back after the reset with RestoreMessageLogBytes).
void ResetMessageState();
i32 IsMessageWindowOpen();
void SetMessageWindowOpen(i32 open);
// The console's speed override (-1 none).
i32 GetTextSpeedOverride();

// ---- line breaking and layout -------------------------------------------------------------

// The line-start and line-end sets (env GYOUTOUKINSOKU and GYOUMATUKINSOKU, read once).
const std::string& LineStartForbidden();
const std::string& LineEndForbidden();
// 1 when the first character of `text` is in the set; 0 for a null or empty text.
i32 IsStartForbidden(const char* text);
i32 IsEndForbidden(const char* text);
// Set membership of one character (1 or 2 bytes), character by character.
bool CharInSet(std::string_view set, std::string_view ch);
// The sets are read again on next use (tests, after the env changed).
void ForgetLineBreakSets();

// NAMEPOPUP: when the text holds the opening bracket anywhere but at its start, the text before
// it is the speaker name: it is taken off `text` and returned (true).
bool SplitSpeakerName(std::string& text, std::string* name);
struct TBracketFold {
  bool leading_removed = false;
  bool trailing_removed = false;
};
// Bracket folding, each rule on its first occurrence only.
TBracketFold FoldBrackets(std::string& text);

// What a line is laid out with.
struct TLineLayoutParams {
  i32 available = 0;     // console x + console width - cursor x
  i32 cell_width = 0;    // the console's half-width cell (the width field)
  i32 kinsoku_type = 0;  // KINSOKU_TYPE
  bool at_line_start = false;  // the cursor stands at console x + indent
  bool space_indent = true;    // SPACEINDENT
  i32 indent_offset = 0;       // INDENTOFFSET
  bool folded = false;   // bracket folding removed a bracket in this message
  i32 indent = 0;        // the console's indent (updated by the layout)
};
// Width of one character (1 or 2 bytes).
using TCharWidthFn = i32 (*)(std::string_view ch, void* context);
struct TLineLayout {
  std::string line;        // the characters of the line, as they stand in the text
  std::vector<i32> widths; // one per character
  i32 width = 0;
  size_t consumed = 0;     // bytes of the text the line took (leading spaces dropped included)
  i32 indent = 0;          // the indent after the line
};
// Lays out one line from the start of `text`. A character that fits nowhere (no previous
// character at the line start) is taken alone onto the line, so that a line always moves the
// text on; characters are never moved back so far that the line is left empty.
TLineLayout LayoutMessageLine(std::string_view text, const TLineLayoutParams& params, TCharWidthFn width, void* context);
// The drawn form of a line: "|" becomes " " and "‰" becomes "　" (character by character).
std::string DrawnLineText(std::string_view line);

// The width the layout gives a character with the console's font (selected at factor k, with
// the cache-match answer `usable`): the cache advance when the cache matches and holds it, else
// the character's extent, divided as (cx + 3) / 4 at factor 4. The context is a TConsoleWidths.
struct TConsoleWidths {
  bool usable = false;
  i32 k = 1;
};
i32 ConsoleCharWidth(std::string_view ch, void* context);

// ---- the message run ------------------------------------------------------------------------

// Event keys the message text raises.
constexpr u32 kEventWindowOpen = 0xF7A4C8D8;
constexpr u32 kEventWindowClose = 0x0D9B7F0E;
constexpr u32 kEventSpeakerName = 0x44A4FF72;
constexpr u32 kEventNewPage = 0x93B38A0B;  // page full, and the "w" command
constexpr u32 kEventSkippedLine = 0x1A95282E;
constexpr u32 kEventLineDrawn = 0x47BB540C;

// One run of the message instruction: lays out and draws one line, raising the events around
// it. Returns 0 when there was nothing to do, else 1, having moved the IP back by `rewind`
// bytes so that the instruction runs again (2 for the proc opcode, 8 for the replay's call).
i32 ShowMessageLine(u32 rewind);

// Registers the text opcodes (0x840 text, 0x841 show, 0x842 ctrl) and the text-state calls, and
// installs the page-release and thread-reset hooks of the message state.
void RegisterMessageTextSyscalls();
// The text opcodes alone (part of the above).
void RegisterMessageOpcodes();

// Tests: the whole message state as at start-up (console from the template, sets read again).
void ResetMessageTextForTests();

}  // namespace quenor
