// The watch list for the status area and the page-source text.
#include "vm/watch_list.h"

#include "files/accessors.h"
#include "files/crc.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/sjis.h"
#include "vm/script_errors.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace quenor {
namespace {

// Turns a list of variable names into a line of their current values and keeps a size-limited log
// of the current page's text. UpdateWatchList formats the stored list through FormatWatchText and
// calls the sink when the result differs from the last one. All of it shares the single state g,
// which takes no lock.
constexpr u32 kWatchIntervalMs = 10;

struct TWatchState {
  bool status_area = false;
  WatchTextSink show = nullptr;
  std::string list;
  std::string text;
  u32 last_update = 0;
  std::string page_source;
};
TWatchState g;

std::string Cut(std::string s, size_t max_bytes) {
  s.resize(SjisCutLength(s, max_bytes));
  return s;
}

std::string ValueText(const TValue* v) {
  if (!v) return "??? ";
  switch (v->type) {
    case kTypeInt: return FormatText("%d ", {v->payload.i});
    case kTypeFloat: return FormatText("%e ", {static_cast<double>(v->payload.f)});
    case kTypeString: {
      const std::string_view text = v->payload.s ? std::string_view(v->payload.s->text, StringLength(v->payload.s))
                                                 : std::string_view();
      // The text ends at its first NUL even if the stored size goes further; without one, find
      // gives npos and the whole text is kept.
      return "\"" + std::string(text.substr(0, text.find('\0'))) + "\" ";
    }
    default: return "??? ";
  }
}

}  // namespace

void SetWatchStatusArea(bool present, WatchTextSink show) {
  g.status_area = present;
  g.show = show;
}

void SetWatchList(std::string_view names) { g.list = Cut(std::string(names), kWatchListMax); }
const std::string& GetWatchList() { return g.list; }

std::string FormatWatchText(std::string_view names) {
  std::string out;
  size_t at = 0;
  while (at <= names.size() && out.size() < kWatchTextMax) {
    const size_t blank = names.find(' ', at);
    const std::string_view name = names.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at);
    // Going one past the end stops the loop after the last name: "@A #B" has 5 bytes, so at goes
    // 0, 3, 6. Doubled blanks yield empty names, skipped below.
    at = blank == std::string_view::npos ? names.size() + 1 : blank + 1;
    if (name.empty() || (name[0] != '@' && name[0] != '#')) continue;
    out += ValueText(FindGlobalVariable(ComputeCrc32(FullVariableName(name))));
  }
  return Cut(std::move(out), kWatchTextMax);
}

void UpdateWatchList() {
  if (!g.status_area || g.list.empty() || IsQuietErrorMode()) return;
  const u32 now = TimeGetTime();
  // The clock wraps: the distance either way counts.
  const i32 since = static_cast<i32>(now - g.last_update);
  if (since < static_cast<i32>(kWatchIntervalMs) && since > -static_cast<i32>(kWatchIntervalMs)) return;
  // Set before the comparison, so an unchanged text also uses up the interval.
  g.last_update = now;
  std::string text = FormatWatchText(g.list);
  if (text == g.text) return;
  // Stored before the call because the sink receives a reference to g.text; without a sink the
  // text is still kept.
  g.text = std::move(text);
  if (g.show) g.show(g.text);
}

const std::string& GetWatchStatusText() { return g.text; }

void BeginPageSourceLog() {
  if (IsQuietErrorMode()) return;
  g.page_source = Cut(FormatText("%s.qns(%d)\n", {GetCurrentSourceName(), GetCurrentSourceLine()}), kPageSourceMax);
}

void AppendPageSourceLog(std::string_view text) {
  if (IsQuietErrorMode()) return;
  // Cannot wrap below zero, as both writers keep the log within kPageSourceMax; with 8190 bytes
  // held, room is 1.
  const size_t room = kPageSourceMax - g.page_source.size();
  g.page_source.append(text.substr(0, SjisCutLength(text, room)));
}

const std::string& GetPageSourceText() { return g.page_source; }

// Also forgets the sink and the status area, so UpdateWatchList does nothing until
// SetWatchStatusArea is called again.
void ResetWatchListForTests() { g = TWatchState{}; }

}  // namespace quenor
