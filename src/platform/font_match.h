// Finding the font file of a face name: the substitution table, fontconfig matching and the
// font files added for this process (used by the FreeType backend only).
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quenor::font_match {

struct TFaceFile {
  std::string path;       // empty when no font file at all could be found
  i32 index = 0;          // face index inside the file
  bool fell_back = false;  // the name was not found; this is the default family's file
};

// The file of a face name (CP932) with a pitch hint (0 any, 1 fixed, 2 variable). Results
// are remembered until the set of added files changes.
TFaceFile LocateFace(std::string_view cp932_face, i32 pitch);
// The default family's file (IPAGothic, else the best Japanese face fontconfig has).
TFaceFile LocateDefaultFace();

// Starts fontconfig once for the process (false when it cannot start).
bool EnsureFontconfig();

bool AddAppFontFile(const std::string& host_path);
void ClearAppFontFiles();

}  // namespace quenor::font_match
