// Line breaking: the line-start and line-end sets, the speaker-name split, bracket folding,
// the layout of one line with its hanging indent, and the console's character widths.
#include <cstring>

#include "files/env.h"
#include "graphics/text/font_cache.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/message_text.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Cuts message text into lines that fit the console, stepping by whole Shift-JIS characters. The
// two sets of characters barred from line starts and line ends are read from the environment on
// first use and kept until ForgetLineBreakSets marks them stale. SplitSpeakerName and FoldBrackets
// edit the text in place before layout. LayoutMessageLine leaves its input alone: it measures
// characters through a callback such as ConsoleCharWidth and reports how many bytes the caller
// should erase.
struct TLineBreakSets {
  bool read = false;
  std::string start;
  std::string end;
};
TLineBreakSets& Sets() {
  static auto* s = new TLineBreakSets();
  if (!s->read) {
    char buffer[256];
    // Assigning to a std::string copies the text, so the second read can reuse the buffer.
    s->start = GetEnvString("GYOUTOUKINSOKU", buffer, sizeof buffer,
                            SJ("ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》"));
    s->end = GetEnvString("GYOUMATUKINSOKU", buffer, sizeof buffer, SJ("「『（【‘“〔［｛〈《"));
    s->read = true;
  }
  return *s;
}

bool Is(std::string_view ch, const char* utf8) { return ch == SJ(utf8); }

// Takes the first occurrence of `pair` in `text` (on character boundaries), keeping the part
// `keep_from`..`keep_to` of it; true when it was there.
bool FoldFirst(std::string& text, const char* pair_utf8, size_t keep_from, size_t keep_to) {
  const std::string pair = SJ(pair_utf8);
  const size_t at = SjisFindString(text, pair);
  if (at == std::string::npos) return false;
  // The offsets count Shift-JIS bytes, not UTF-8 ones; equal offsets remove the whole pair.
  text.replace(at, pair.size(), pair.substr(keep_from, keep_to - keep_from));
  return true;
}

}  // namespace

const std::string& LineStartForbidden() { return Sets().start; }
const std::string& LineEndForbidden() { return Sets().end; }
void ForgetLineBreakSets() { Sets().read = false; }

bool CharInSet(std::string_view set, std::string_view ch) {
  if (ch.empty()) return false;
  // Stepping by character keeps the second byte of one character from being matched as the start
  // of another.
  for (size_t i = 0; i < set.size() && set[i] != '\0';) {
    const size_t n = SjisCharBytes(set.substr(i));
    if (set.substr(i, n) == ch) return true;
    i += n;
  }
  return false;
}

static i32 FirstCharInSet(const char* text, const std::string& set) {
  if (!text || !*text) return 0;
  const std::string_view t(text);
  return CharInSet(set, t.substr(0, SjisCharBytes(t))) ? 1 : 0;
}

i32 IsStartForbidden(const char* text) { return FirstCharInSet(text, LineStartForbidden()); }
i32 IsEndForbidden(const char* text) { return FirstCharInSet(text, LineEndForbidden()); }

bool SplitSpeakerName(std::string& text, std::string* name) {
  const size_t at = SjisFindString(text, SJ("「"));
  // A bracket at position 0 has no name before it. After a split the text starts with the bracket,
  // so a second call returns false and the same name is not reported twice.
  if (at == std::string::npos || at == 0) return false;
  if (name) *name = text.substr(0, at);
  text.erase(0, at);
  return true;
}

TBracketFold FoldBrackets(std::string& text) {
  // For example 「（あ）」 becomes （あ） with both flags set. Each call below folds only the first
  // occurrence of its pair.
  TBracketFold f;
  // Each pair is two double-byte characters: keep the second ([2, 4)) or the first ([0, 2)).
  if (FoldFirst(text, "「（", 2, 4)) f.leading_removed = true;
  if (FoldFirst(text, "「『", 2, 4)) f.leading_removed = true;
  if (FoldFirst(text, "）」", 0, 2)) f.trailing_removed = true;
  if (FoldFirst(text, "』」", 0, 2)) f.trailing_removed = true;
  // Doubled brackets keep nothing, so 「「あ」」 becomes あ.
  if (FoldFirst(text, "「「", 0, 0)) f.leading_removed = true;
  if (FoldFirst(text, "」」", 0, 0)) f.trailing_removed = true;
  return f;
}

TLineLayout LayoutMessageLine(std::string_view text, const TLineLayoutParams& p, TCharWidthFn width, void* context) {
  TLineLayout out;
  out.indent = p.indent;
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  size_t pos = 0;
  auto drop = [&](std::string_view space) {
    while (text.substr(pos, space.size()) == space) pos += space.size();
  };
  // Only a line that starts under a hanging indent loses its leading spaces; elsewhere they are
  // laid out as text.
  if (p.space_indent && p.indent != 0 && p.at_line_start) {
    const std::string wide = SJ("　");
    drop(wide);
    drop(" ");
    // The second wide pass catches wide spaces that followed ASCII ones. An ASCII space after
    // those stays in the line.
    drop(wide);
  }
  const size_t begin = pos;
  struct Taken {
    size_t at, n;
    i32 w;
    i32 indent_before;  // restored when the character moves back to the next line
  };
  std::vector<Taken> taken;
  const std::string& start_set = LineStartForbidden();
  const std::string& end_set = LineEndForbidden();
  auto ch_of = [&](const Taken& t) { return text.substr(t.at, t.n); };
  auto accept = [&](const Taken& t, i32 line_width) {
    taken.push_back(t);
    const std::string_view ch = ch_of(t);
    const bool opens = Is(ch, "「") || (p.folded && (Is(ch, "（") || Is(ch, "『")));
    const bool closes = Is(ch, "」") || (p.folded && (Is(ch, "）") || Is(ch, "』")));
    // line_width already includes the bracket, so later lines align with the text after it: a
    // bracket 24 wide at the start of the line with offset 0 gives an indent of 24.
    if (opens) out.indent = p.space_indent ? p.indent_offset + line_width : 0;
    else if (closes) out.indent = 0;
  };
  // Needs at least `count` taken characters. It leaves `pos` alone because the consumed length is
  // worked out from `taken`; restoring the indent lets a bracket that moves down set it again on
  // its new line.
  auto move_back = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      out.width -= taken.back().w;
      out.indent = taken.back().indent_before;
      taken.pop_back();
    }
  };
  const i32 kt = p.kinsoku_type;
  while (pos < text.size()) {
    const size_t n = SjisCharBytes(text.substr(pos));
    const Taken c{pos, n, width(text.substr(pos, n), context), out.indent};
    const std::string_view ch = text.substr(pos, n);
    const bool has_prev = !taken.empty();
    const i32 w_with = out.width + c.w;
    // Early break zone: inside the last KINSOKU_TYPE full-width cells the line ends at the
    // first point the sets allow.
    if (kt >= 2 && has_prev && p.available - kt * p.cell_width * 2 < w_with) {
      // With type 2, 240 available and cell_width 12, the zone begins once the width including
      // this character exceeds 192.
      if (!CharInSet(end_set, ch_of(taken.back())) && !CharInSet(start_set, ch)) break;
    }
    if (w_with > p.available) {
      // Away from a line start the result is an empty line that leaves the character unconsumed;
      // ShowMessageLine then moves to the next line, where it is tried again.
      if (!has_prev) {
        // Nothing fits at the start of a line: the character goes alone onto it.
        if (p.at_line_start) {
          out.width = w_with;
          accept(c, out.width);
          pos += n;
        }
        break;
      }
      const std::string_view prev = ch_of(taken.back());
      bool end_here;
      // Type 0 asks whether both neighbours of the break allow it. The other types keep the last
      // character when a full-width cell is still free after it (up to width 216 of 240 with
      // cell_width 12) or when it may not start the next line.
      if (kt == 0) end_here = !CharInSet(end_set, prev) && !CharInSet(start_set, ch);
      else end_here = out.width + 2 * p.cell_width <= p.available || CharInSet(start_set, prev);
      // Otherwise the last character moves down, or the last two when the one before it may not
      // end a line. The size tests leave at least one character taken, so the message still
      // advances.
      if (!end_here && taken.size() >= 2) {
        const std::string_view before_prev = ch_of(taken[taken.size() - 2]);
        if (!CharInSet(end_set, before_prev)) move_back(1);
        else if (kt != 0 && taken.size() >= 3) move_back(2);
      }
      break;
    }
    out.width = w_with;
    accept(c, out.width);
    pos += n;
  }
  for (const Taken& t : taken) out.widths.push_back(t.w);
  // With nothing taken, end equals begin: the line is empty, but dropped leading spaces still
  // count as consumed.
  const size_t end = taken.empty() ? begin : taken.back().at + taken.back().n;
  out.line = std::string(text.substr(begin, end - begin));
  out.consumed = taken.empty() ? begin : end;
  return out;
}

std::string DrawnLineText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  const std::string permille = SJ("‰"), wide_space = SJ("　");
  for (size_t i = 0; i < line.size() && line[i] != '\0';) {
    const size_t n = SjisCharBytes(line.substr(i));
    const std::string_view ch = line.substr(i, n);
    // Whole characters are compared because the byte of '|' can also be the second byte of a
    // double-byte character, as in ポ.
    if (ch == "|") out += ' ';
    else if (ch == permille) out += wide_space;
    else out.append(ch);
    i += n;
  }
  return out;
}

i32 ConsoleCharWidth(std::string_view ch, void* context) {
  const auto* c = static_cast<const TConsoleWidths*>(context);
  const TFontCacheFile& cache = OpenFontCache();
  const u32 index = FontCacheIndex(ch.data(), ch.size());
  // The cached advance is used as it stands; only the measured extent below is scaled.
  if (c->usable && FontCacheHolds(cache, index)) return cache.advance[index];
  const i32 cx = TextCharExtent(ch);
  // At factor 4 the extent is divided by four and rounded up, so 45 gives 12.
  return c->k == 4 ? (cx + 3) / 4 : cx;
}

}  // namespace quenor
