// Reading the built-in resources: quoted texts, the string table and the text-drawn images.
#include "shell/resources.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/sjis.h"

namespace quenor {
namespace {

// Lines of a resource text without their line ends; comment lines ("#") and blank lines are
// kept out by the callers.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // The test includes start == size, so text ending in a line feed yields a last empty line:
  // "a\nb\n" gives "a", "b" and "". At the end, start becomes size + 1 and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    out.push_back(l);
    start = end + 1;
  }
  return out;
}

// Returns a view into the same text and copies nothing, so the text must outlive the result.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Callers trim first, so an indented "#" line counts as a comment as well.
bool Skippable(std::string_view l) { return l.empty() || l.front() == '#'; }

// A decimal number at the front of `s` (no sign), advancing past it.
bool TakeNumber(std::string_view* s, long* out) {
  size_t n = 0;
  while (n < s->size() && (*s)[n] >= '0' && (*s)[n] <= '9') ++n;
  // Nine digits at most keep the value at or below 999999999, which fits a 32-bit long.
  if (n == 0 || n > 9) return false;
  *out = std::strtol(std::string(s->substr(0, n)).c_str(), nullptr, 10);
  s->remove_prefix(n);
  *s = Trim(*s);
  return true;
}

bool HexByte(std::string_view s, u8* out) {
  int v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + d;
  }
  *out = static_cast<u8>(v);
  // The length is tested last, so *out may have been written even when the answer is false. "1F"
  // gives 1 * 16 + 15 = 31.
  return s.size() == 2;
}

const TResourceImage* CachedImage(const char* file, std::once_flag& once, std::unique_ptr<TResourceImage>& slot) {
  std::call_once(once, [&] {
    auto img = std::make_unique<TResourceImage>();
    std::string error;
    // A failed parse leaves the slot null, and as call_once has then finished, later calls return
    // null without trying again.
    if (ParseResourceImage(GetResourceFile(file), img.get(), &error)) slot = std::move(img);
  });
  return slot.get();
}

}  // namespace

std::string_view GetResourceFile(std::string_view name) {
  for (size_t i = 0; i < kResourceFileCount; ++i)
    if (name == kResourceFiles[i].name) return kResourceFiles[i].bytes;
  return {};
}

bool ParseQuotedText(std::string_view line, size_t* pos, std::string* out) {
  size_t i = *pos;
  // *pos moves only on success, while *out may hold part of the text after a failure.
  if (i >= line.size() || line[i] != '"') return false;
  out->clear();
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    // Steps onto the escaped character; a backslash that ends the line has none and makes the text
    // invalid.
    if (++i >= line.size()) return false;
    switch (line[i]) {
      case 't': out->push_back('\t'); break;
      case 'n': out->push_back('\n'); break;
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      default: return false;
    }
  }
  return false;
}

bool ParseStringTable(std::string_view text, std::map<u32, std::string>* out, std::string* error) {
  out->clear();
  for (std::string_view raw : Lines(text)) {
    std::string_view l = Trim(raw);
    if (Skippable(l)) continue;
    long id = 0;
    std::string utf8;
    size_t pos = 0;
    std::string_view rest = l;
    // TakeNumber also trims what follows the number, so the quote must be at position 0 of rest.
    // After the closing quote only spaces and tabs may remain: 12 "a" is accepted, 12 "a" b is
    // not.
    const bool ok = TakeNumber(&rest, &id) && ParseQuotedText(rest, &pos, &utf8) && Trim(rest.substr(pos)).empty();
    std::optional<std::string> cp = ok ? Utf8ToCp932Exact(utf8) : std::nullopt;
    // Entries read before the bad line stay in *out, so the caller has to discard them.
    if (!cp || out->count(static_cast<u32>(id))) {
      *error = std::string(l);
      return false;
    }
    (*out)[static_cast<u32>(id)] = *cp;
  }
  return true;
}

std::string LoadStringResource(u32 id) {
  static std::once_flag once;
  static std::map<u32, std::string>* table = nullptr;
  std::call_once(once, [] {
    auto* t = new std::map<u32, std::string>;
    std::string error;
    // One bad line empties the whole table, so every id then answers with an empty string instead
    // of a partly read table.
    if (!ParseStringTable(GetResourceFile("strings.txt"), t, &error)) t->clear();
    // The table is never deleted, so it stays usable even while static objects are destroyed at
    // exit.
    table = t;
  });
  auto it = table->find(id);
  return it == table->end() ? std::string() : it->second;
}

bool ParseResourceImage(std::string_view text, TResourceImage* out, std::string* error) {
  *out = TResourceImage{};
  bool have_size = false, in_rows = false, have_hotspot = false;
  // Palette and defined marks are indexed by the byte value of the drawing character.
  u8 palette[256][4] = {};
  bool defined[256] = {};
  int row = 0;
  for (std::string_view raw : Lines(text)) {
    // After ROWS the raw line is used: spaces count as pixels and "#" can be a drawing character,
    // since trimming and comment skipping no longer apply. A line of only spaces or tabs is still
    // passed over.
    if (in_rows) {
      if (Trim(raw).empty()) continue;  // blank lines (the file's end) are no rows
      if (row >= out->height) {
        *error = "more rows than the size";
        return false;
      }
      if (static_cast<int>(raw.size()) != out->width) {
        *error = "row " + std::to_string(row) + " has the wrong length";
        return false;
      }
      for (int x = 0; x < out->width; ++x) {
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        const u8 c = static_cast<u8>(raw[x]);
        if (!defined[c]) {
          *error = std::string("no colour for '") + static_cast<char>(c) + "'";
          return false;
        }
        // Four bytes per pixel, row by row: with width 32, row 2 and x 5 start at (2 * 32 + 5) * 4
        // = 276.
        std::copy(palette[c], palette[c] + 4, out->rgba.begin() + (static_cast<size_t>(row) * out->width + x) * 4);
      }
      ++row;
      continue;
    }
    std::string_view l = Trim(raw);
    if (Skippable(l)) continue;
    long a = 0, b = 0;
    if (l.substr(0, 5) == "SIZE ") {
      std::string_view r = Trim(l.substr(5));
      // The limit of 256 each way bounds the pixel buffer at 256 * 256 * 4 = 262144 bytes before
      // anything is allocated.
      if (!TakeNumber(&r, &a) || !TakeNumber(&r, &b) || !r.empty() || a < 1 || b < 1 || a > 256 || b > 256) {
        *error = "bad SIZE";
        return false;
      }
      out->width = static_cast<int>(a);
      out->height = static_cast<int>(b);
      out->rgba.assign(static_cast<size_t>(a) * static_cast<size_t>(b) * 4, 0);
      have_size = true;
    } else if (l.substr(0, 8) == "HOTSPOT ") {
      std::string_view r = Trim(l.substr(8));
      if (!TakeNumber(&r, &a) || !TakeNumber(&r, &b) || !r.empty()) {
        *error = "bad HOTSPOT";
        return false;
      }
      out->hot_x = static_cast<int>(a);
      out->hot_y = static_cast<int>(b);
      // The range test waits until the end, so HOTSPOT may stand before SIZE.
      have_hotspot = true;
    } else if (l.substr(0, 6) == "COLOR " && l.size() == 17 && l[7] == ' ' && l[8] == '#') {
      const u8 c = static_cast<u8>(l[6]);
      // The line is exactly 17 characters: "COLOR ", the character, a space, "#" and eight hex
      // digits. Byte k comes from positions 9 + 2k and 10 + 2k, so red is at 9 and alpha at 15.
      for (int k = 0; k < 4; ++k)
        if (!HexByte(l.substr(9 + 2 * k, 2), &palette[c][k])) {
          *error = "bad COLOR";
          return false;
        }
      defined[c] = true;
    } else if (l == "ROWS") {
      // Rows are checked against width and height and written into the buffer that SIZE allocates,
      // so the size must be known first.
      if (!have_size) {
        *error = "ROWS before SIZE";
        return false;
      }
      in_rows = true;
    } else {
      *error = "unknown line: " + std::string(l);
      return false;
    }
  }
  // A text without any ROWS line ends here too, with the same message.
  if (!in_rows || row != out->height) {
    *error = "too few rows";
    return false;
  }
  // Only the upper bounds need a test, because TakeNumber accepts no sign.
  if (have_hotspot && (out->hot_x >= out->width || out->hot_y >= out->height)) {
    *error = "hotspot outside the image";
    return false;
  }
  return true;
}

const TResourceImage* GetIconResource() {
  static std::once_flag once;
  static std::unique_ptr<TResourceImage> img;
  return CachedImage("icon.txt", once, img);
}

const TResourceImage* GetCursorResource() {
  static std::once_flag once;
  static std::unique_ptr<TResourceImage> img;
  return CachedImage("cursor.txt", once, img);
}

}  // namespace quenor
