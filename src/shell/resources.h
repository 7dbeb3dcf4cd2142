// The engine's built-in resources (resources/*.txt compiled in): the files themselves, the
// string table, and the icon and cursor images drawn as text.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

struct TResourceFile {
  const char* name;        // file name in resources/ ("menus.txt")
  std::string_view bytes;  // its contents
};
extern const TResourceFile kResourceFiles[];
extern const size_t kResourceFileCount;

// The contents of a built-in resource file, empty when there is none of that name.
std::string_view GetResourceFile(std::string_view name);

// Reads a double-quoted text at `pos` of `line` (escapes \t \n \" \\), leaving `pos` after the
// closing quote. False for a missing quote or an unknown escape.
bool ParseQuotedText(std::string_view line, size_t* pos, std::string* out);

// The string table: "<id> "<text>"" lines, texts converted to CP932. False (with the line in
// `error`) for a malformed line, an id used twice or a text CP932 cannot spell.
bool ParseStringTable(std::string_view text, std::map<u32, std::string>* out, std::string* error);
// String `id` of the built-in table (CP932), empty when the table has none.
std::string LoadStringResource(u32 id);

// An image drawn as text: SIZE, optional HOTSPOT, COLOR lines, then ROWS and one row of
// characters per pixel row. Pixels are R, G, B, A bytes, top row first.
struct TResourceImage {
  int width = 0;
  int height = 0;
  int hot_x = 0;
  int hot_y = 0;
  std::vector<u8> rgba;
};
// False (with a reason) for a size outside 1..256, a row of the wrong length, too few rows,
// a character without a COLOR line or a hotspot outside the image.
bool ParseResourceImage(std::string_view text, TResourceImage* out, std::string* error);
// The window icon ("icon.txt") and the arrow cursor ("cursor.txt"); null when unusable.
const TResourceImage* GetIconResource();
const TResourceImage* GetCursorResource();

}  // namespace quenor
