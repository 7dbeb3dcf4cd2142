// A game's own cursor file (".cur"): the cursor directory, its bitmap image with the colour and
// mask rows, and the hotspot; read into R, G, B, A pixels for the window's cursor.
#pragma once
#include <cstddef>
#include <string>

#include "platform/types.h"
#include "shell/resources.h"

namespace quenor {

constexpr size_t kCursorFileMax = 1 << 20;  // bytes read from a cursor file at most
constexpr int kCursorSize = 32;             // the window's cursor is 32 x 32

// Reads a cursor file: the image closest to 32 x 32 of its directory, a bitmap of 1, 4, 8, 24
// or 32 bits per pixel with its AND mask (images stored as PNG are refused), scaled to 32 x 32
// by the nearest pixel with its hotspot. False (with a reason) for anything short, out of
// bounds or not a cursor.
bool ParseCursorFile(const u8* data, size_t size, TResourceImage* out, std::string* error);

}  // namespace quenor
