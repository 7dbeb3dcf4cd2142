// Test helpers for the image code: named in-memory files served through the image services,
// recorded boxes and log lines, and small file builders.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/image_env.h"
#include "platform/types.h"

namespace quenor::test {

struct MemFiles {
  std::map<std::string, std::vector<u8>> files;  // exact names
  std::map<std::string, unsigned long> sizes;     // recorded sizes other than the data's
  int pngBoxes = 0;
  std::vector<std::string> retryBoxes;
  std::vector<std::string> logs;
  int opens = 0;
};

// Installs `files` as the only file system of the image code until Uninstall.
void InstallMemFiles(MemFiles* files);
void UninstallMemFiles();

// A host file's bytes (empty when it cannot be read), read in one go.
std::vector<u8> ReadHostFile(const std::string& host_path);

// BMP writer for tests: 8, 24 or 32 bits, bottom-up or top-down, optional colour count and
// the 12-byte core header (8 and 24 bits only). `pixels` are rows of w * bytes-per-pixel, top first.
std::vector<u8> MakeBmp(int w, int h, int bits, const std::vector<u8>& pixels, bool topDown = false,
                        int colours = 256, bool coreHeader = false);

void PutU16(std::vector<u8>& v, u32 x);
void PutU32(std::vector<u8>& v, u32 x);

}  // namespace quenor::test
