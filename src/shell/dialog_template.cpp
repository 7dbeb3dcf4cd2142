// Reading the dialog templates of resources/dialogs/ and keeping the built-in set.
#include "shell/dialog_template.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/sjis.h"
#include "shell/resources.h"

namespace quenor {
namespace {

using Kind = TDialogControlKind;

struct KindName {
  const char* word;
  Kind kind;
};
constexpr KindName kKinds[] = {
    {"BUTTON", Kind::kButton}, {"DEFBUTTON", Kind::kDefButton}, {"CHECK", Kind::kCheck},
    {"RADIO", Kind::kRadio},   {"STATIC", Kind::kStatic},       {"FRAME", Kind::kGroup},
    {"EDIT", Kind::kEdit},     {"SLIDER", Kind::kSlider},       {"COMBO", Kind::kCombo},
    {"TAB", Kind::kTab},       {"LINK", Kind::kLink},           {"CANVAS", Kind::kCanvas},
};

constexpr long kMaxUnits = 2000;  // no dialog is wider or taller

// A '\r' goes too, so lines cut at '\n' from a text with CRLF ends parse like plain ones. The
// result is a view into the caller's characters, not a copy.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The next blank-separated word (not a quoted text).
std::string_view Word(std::string_view* s) {
  *s = Trim(*s);
  // At the end of the line this yields an empty word. Number refuses an empty word and the flag
  // loop of ParseControl stops at one, so a short line needs no separate check.
  size_t n = 0;
  while (n < s->size() && (*s)[n] != ' ' && (*s)[n] != '\t') ++n;
  std::string_view w = s->substr(0, n);
  s->remove_prefix(n);
  return w;
}

// The whole word must be digits after an optional minus, and `out` is written only when the value
// lies within lo..hi.
bool Number(std::string_view w, long lo, long hi, long* out) {
  bool neg = !w.empty() && w.front() == '-';
  if (neg) w.remove_prefix(1);
  // Six digits at most keep v at or below 999999, so the sum below cannot overflow. The minus is
  // already off and does not count.
  if (w.empty() || w.size() > 6) return false;
  long v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A quoted text at the front of `s` (after blanks), converted to CP932; `s` moves past it.
bool Text(std::string_view* s, std::string* out) {
  *s = Trim(*s);
  std::string utf8;
  size_t pos = 0;
  if (!ParseQuotedText(*s, &pos, &utf8)) return false;
  std::optional<std::string> cp = Utf8ToCp932Exact(utf8);
  if (!cp) return false;
  *out = std::move(*cp);
  // The text is consumed only once it has been converted; after a failure `s` has lost just its
  // leading blanks.
  s->remove_prefix(pos);
  return true;
}

// The header must have been read first, as the bounds come from dlg.w and dlg.h. On false, `c` may
// be partly filled, so the caller drops it.
bool ParseControl(std::string_view line, const TDialogTemplate& dlg, TDialogControlDef* c) {
  std::string_view rest = line;
  const std::string_view kind = Word(&rest);
  bool known = false;
  for (const KindName& k : kKinds)
    if (kind == k.word) {
      c->kind = k.kind;
      known = true;
    }
  long id = 0, x = 0, y = 0, w = 0, h = 0;
  // Each Word call takes the next field and || runs left to right, so the order of these tests is
  // the field order of the line.
  if (!known || !Number(Word(&rest), -1, 65535, &id) || !Number(Word(&rest), 0, kMaxUnits, &x) ||
      !Number(Word(&rest), 0, kMaxUnits, &y) || !Number(Word(&rest), 1, kMaxUnits, &w) ||
      !Number(Word(&rest), 1, kMaxUnits, &h))
    return false;
  // Touching the edge is allowed: in a dialog 200 wide, x 150 with w 50 passes and w 51 fails.
  // Both terms are at most kMaxUnits, so the sum cannot overflow.
  if (x + w > dlg.w || y + h > dlg.h) return false;
  c->id = static_cast<i32>(id);
  c->x = static_cast<i32>(x);
  c->y = static_cast<i32>(y);
  c->w = static_cast<i32>(w);
  c->h = static_cast<i32>(h);
  rest = Trim(rest);
  // The text is optional: without a leading quote the rest is read as flags, while a quote that
  // starts an unreadable text fails the line.
  if (!rest.empty() && rest.front() == '"' && !Text(&rest, &c->text)) return false;
  // Flags may come in any order. LIMIT also takes the word after it, and a bad number there falls
  // through to the final else and fails the line.
  for (std::string_view flag = Word(&rest); !flag.empty(); flag = Word(&rest)) {
    long n = 0;
    if (flag == "HIDDEN") c->hidden = true;
    else if (flag == "DISABLED") c->disabled = true;
    else if (flag == "GROUP") c->group = true;
    else if (flag == "CENTER") c->centred = true;
    else if (flag == "LIMIT" && Number(Word(&rest), 1, 65535, &n)) c->limit = static_cast<i32>(n);
    else return false;
  }
  return true;
}

bool ParseHeader(std::string_view line, TDialogTemplate* d) {
  std::string_view rest = line;
  long w = 0, h = 0;
  if (Word(&rest) != "DIALOG") return false;
  d->name = std::string(Word(&rest));
  // The caption is required, if only as "", and nothing may follow it.
  if (d->name.empty() || !Number(Word(&rest), 1, kMaxUnits, &w) || !Number(Word(&rest), 1, kMaxUnits, &h) ||
      !Text(&rest, &d->caption) || !Trim(rest).empty())
    return false;
  d->w = static_cast<i32>(w);
  d->h = static_cast<i32>(h);
  return true;
}

}  // namespace

// All or nothing: one bad line empties `out`, even of dialogs already completed. `open` tells
// whether a line is read as a header or as a control.
bool ParseDialogTemplates(std::string_view text, std::vector<TDialogTemplate>* out, std::string* error) {
  out->clear();
  std::set<std::string> names;
  std::set<i32> ids;
  bool open = false;
  std::string_view last;
  size_t start = 0;
  // With <= a last line without '\n' needs no special case: for a text of 3 characters, end
  // becomes 3 and start 4, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = Trim(text.substr(start, end - start));
    start = end + 1;
    if (l.empty() || l.front() == '#') continue;
    last = l;
    bool ok = true;
    if (!open) {
      TDialogTemplate d;
      // The name enters the set only after the header parsed; insert reports false for a name
      // already there.
      ok = ParseHeader(l, &d) && names.insert(d.name).second;
      if (ok) {
        out->push_back(std::move(d));
        // Ids need to differ only within one dialog, so each header starts a fresh set.
        ids.clear();
        open = true;
      }
    } else if (l == "END") {
      open = false;
    } else {
      TDialogControlDef c;
      // Negative ids stay out of the set, so many controls of a dialog may carry -1.
      ok = ParseControl(l, out->back(), &c) && (c.id < 0 || ids.insert(c.id).second);
      if (ok) out->back().controls.push_back(std::move(c));
    }
    if (!ok) {
      *error = std::string(l);
      out->clear();
      return false;
    }
  }
  if (open) {
    *error = "missing END after: " + std::string(last);
    out->clear();
    return false;
  }
  return true;
}

// The order counts: names are checked for repeats within one file only, and FindDialogTemplate
// returns the first match, so the earlier file wins.
const std::vector<std::string>& DialogTemplateFiles() {
  static const std::vector<std::string> files = {"setting_dialogs.txt", "config_dialogs.txt", "about_dialogs.txt"};
  return files;
}

// The returned pointer stays valid until the program ends, because the vector is neither changed
// nor freed after it is filled.
const TDialogTemplate* FindDialogTemplate(std::string_view name) {
  static std::once_flag once;
  static std::vector<TDialogTemplate>* all = nullptr;
  std::call_once(once, [] {
    auto* t = new std::vector<TDialogTemplate>;
    for (const std::string& f : DialogTemplateFiles()) {
      std::vector<TDialogTemplate> part;
      std::string error;
      // A file that fails leaves `part` empty, so it adds no dialogs while the other files still
      // load.
      if (!ParseDialogTemplates(GetResourceFile(f), &part, &error))
        std::fprintf(stderr, "quenor: resource %s: bad dialog line: %s\n", f.c_str(), error.c_str());
      for (TDialogTemplate& d : part) t->push_back(std::move(d));
    }
    all = t;
  });
  for (const TDialogTemplate& d : *all)
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace quenor
