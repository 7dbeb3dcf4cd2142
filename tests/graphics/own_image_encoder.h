// A test-only RCT/RC8 writer: greedy back references over the same offset tables the decoder
// uses, long and short codes, optional scrambling with the engine's key derivation.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor::test {

struct OwnImageOptions {
  bool scrambled = false;
  std::string key;             // for scrambled kinds
  std::string salt;            // empty: the engine's salt
  std::string baseName;        // non-empty: a difference kind
  bool useReferences = true;   // false: literals only
};

// Code stream for w x h pixels of `pixelBytes` (3: RCT, 1: RC8) bytes, unpadded.
std::vector<u8> EncodeOwnStream(const std::vector<u8>& pixels, u32 w, u32 h, int pixelBytes, bool useReferences);
// Whole files. RCT pixels are B,G,R; RC8 takes 768 palette bytes.
std::vector<u8> MakeRct(const std::vector<u8>& pixels, u32 w, u32 h, const OwnImageOptions& opt = {});
std::vector<u8> MakeRc8(const std::vector<u8>& indices, const std::vector<u8>& palette, u32 w, u32 h,
                        const OwnImageOptions& opt = {});

}  // namespace quenor::test
