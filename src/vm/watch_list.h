// The development status texts: the live watch list of variables for the window's status area,
// and the page-source text (the current message page with its source position) for copying.
// Both are off in the quiet error mode.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor {

constexpr size_t kWatchListMax = 259;   // the watch list setting, in bytes
constexpr size_t kWatchTextMax = 2047;  // the status text
constexpr size_t kPageSourceMax = 8191;

// The status area: start-up says whether the window has one (development mode only) and gives
// the function that shows a new text in it (the shell's in-window strip draws it). Without a
// status area the watch list is not evaluated.
using WatchTextSink = void (*)(const std::string& cp932_text);
void SetWatchStatusArea(bool present, WatchTextSink show);
// The watch list (the registry value "WatchList"): variable names separated by blanks. Start-up
// and the dialog that edits it set it; it is cut to 259 bytes.
void SetWatchList(std::string_view names);
const std::string& GetWatchList();

// Every interpreter tick and every error report: at most once per 10 ms, evaluates the watch list
// and shows the text in the status area. Nothing without a status area, with an empty list or
// in the quiet error mode.
void UpdateWatchList();
// The text last shown ("" before the first).
const std::string& GetWatchStatusText();
// The text for a watch list now: names beginning with "@" or "#" (with "@GLOBAL" added when no
// "@" follows the first character) are looked up among the eternal, then the global variables
// and give "%d ", "%e ", "\"%s\" " or "??? " (other types and missing variables); other names
// are passed over. Cut to 2047 bytes.
std::string FormatWatchText(std::string_view names);

// The page-source text: each message page starts it anew as "NAME.qns(LINE)\n" from the current
// source position (the one the caption shows), and the page's text and line breaks are appended.
// It never passes 8191 bytes. Nothing in the quiet error mode.
void BeginPageSourceLog();
void AppendPageSourceLog(std::string_view text);
const std::string& GetPageSourceText();

void ResetWatchListForTests();

}  // namespace quenor
