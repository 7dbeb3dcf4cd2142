// Image file names: base name and extension (Shift-JIS aware), the mask-name test and the name
// of the image a mask name stands for.
#pragma once
#include <string>
#include <string_view>

namespace quenor {

// Longest name kept (the engine's 260-byte buffers less the terminator).
constexpr size_t kImageNameMax = 259;

// The file part without folder ("\" or "/", never a trail byte) and without extension.
std::string ImageBaseName(std::string_view name);
// The extension with its dot (".png"), or empty; as written (callers compare without case).
std::string ImageExtension(std::string_view name);
// 1 when the name with "." appended contains "_." on a character boundary.
int IsMaskName(std::string_view name);
// "chara_.png" -> "chara.png": the "_" that ends the base name dropped (folders kept).
std::string UnmaskedName(std::string_view name);
// Case-insensitive (ASCII letters, multibyte-aware) equality of names.
bool SameImageName(std::string_view a, std::string_view b);
bool ExtensionIs(std::string_view name, const char* ext);

}  // namespace quenor
