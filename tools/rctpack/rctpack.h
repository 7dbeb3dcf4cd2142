// The writer of the engine's own image files: RCT (plain, scrambled, difference, scrambled
// difference) and RC8 code streams with greedy back references, and the PNG conversions the
// rctpack command makes.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor::rctpack {

// Little-endian numbers appended to a byte vector.
void PutU16(std::vector<u8>& v, u32 x);
void PutU32(std::vector<u8>& v, u32 x);

struct Options {
  bool scrambled = false;     // RCT only: "TS" kinds, data XORed with the key table
  std::string key;            // the key text a script passes to set_image_key (CP932)
  std::string salt;           // the game's IMAGEKEYSALT (CP932); empty: the engine's default
  std::string baseName;       // non-empty: a difference image of this base (CP932, < 260 bytes)
  bool useReferences = true;  // false: literals only
};

// Code stream for w x h pixels of `pixelBytes` (3: RCT, 1: RC8) bytes, unpadded rows.
std::vector<u8> EncodeStream(const std::vector<u8>& pixels, u32 w, u32 h, int pixelBytes, bool useReferences);
// Whole files. RCT pixels are B,G,R; RC8 takes 768 palette bytes (B,G,R per entry).
std::vector<u8> MakeRct(const std::vector<u8>& pixels, u32 w, u32 h, const Options& opt = {});
std::vector<u8> MakeRc8(const std::vector<u8>& indices, const std::vector<u8>& palette, u32 w, u32 h,
                        const Options& opt = {});

// A decoded PNG: B,G,R pixels and, when the file has transparency, the engine's mask
// (255 - alpha per pixel: 0 opaque, 255 invisible).
struct Picture {
  u32 width = 0, height = 0;
  std::vector<u8> bgr;
  std::vector<u8> mask;  // empty without transparency
};
bool ReadPngPicture(const std::vector<u8>& file, Picture* out, std::string* error);

// Palette indices for an RC8: a picture whose every pixel is grey gives the grey values on the
// grey ramp (so masks keep their levels); any other gives its colours in first-seen order.
// False with a message for more than 256 colours.
bool IndexPicture(const Picture& pic, std::vector<u8>* indices, std::vector<u8>* palette, std::string* error);
// The grey ramp (entry i = i, i, i).
std::vector<u8> GreyRamp();

// Difference image against a base picture of the same size: every pixel equal to the base's
// becomes pure red (blue 0, green 0, red 255), which the engine replaces by the base pixel.
// Returns how many pixels are pure red in `pic` yet differ from the base: the engine shows the
// base there instead.
size_t MarkUnchangedPixels(Picture* pic, const Picture& base);

// Decodes a written file again with the engine's own decoder and key derivation and compares
// the pixels; false with a message when they differ.
bool CheckRoundTrip(const std::vector<u8>& file, const std::vector<u8>& pixels, const Options& opt,
                    std::string* error);

}  // namespace quenor::rctpack
