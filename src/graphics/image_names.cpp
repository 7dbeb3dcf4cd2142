// Image file names: base, extension, mask names.
#include "graphics/image_names.h"

#include "platform/sjis.h"

namespace quenor {
namespace {
// Offset of the file part: after the last "\" or "/" that is not a trail byte.
size_t FilePartStart(std::string_view name) {
  size_t a = SjisFindLast(name, '\\');
  size_t b = SjisFindLast(name, '/');
  size_t cut = std::string_view::npos;
  if (a != std::string_view::npos) cut = a;
  if (b != std::string_view::npos && (cut == std::string_view::npos || b > cut)) cut = b;
  return cut == std::string_view::npos ? 0 : cut + 1;
}
}  // namespace

std::string ImageBaseName(std::string_view name) {
  std::string_view file = name.substr(FilePartStart(name));
  size_t dot = SjisFindLast(file, '.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file.substr(0, SjisCutLength(file, kImageNameMax)));
}

std::string ImageExtension(std::string_view name) {
  std::string_view file = name.substr(FilePartStart(name));
  size_t dot = SjisFindLast(file, '.');
  return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot));
}

int IsMaskName(std::string_view name) {
  std::string s(name);
  s += '.';
  return SjisFindString(s, "_.") != std::string::npos ? 1 : 0;
}

std::string UnmaskedName(std::string_view name) {
  const size_t start = FilePartStart(name);
  std::string_view file = name.substr(start);
  size_t dot = SjisFindLast(file, '.');
  size_t end = dot == std::string_view::npos ? file.size() : dot;
  std::string out(name);
  // The "_" must be a character of its own, not the trail byte of a double-byte character.
  if (end > 0 && file[end - 1] == '_' && SjisFindLast(file.substr(0, end), '_') == end - 1) {
    out.erase(start + end - 1, 1);
  }
  return out;
}

bool SameImageName(std::string_view a, std::string_view b) { return SjisCompareNoCase(a, b) == 0; }

bool ExtensionIs(std::string_view name, const char* ext) { return SameImageName(ImageExtension(name), ext); }

}  // namespace quenor
