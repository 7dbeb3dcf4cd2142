// Test helpers for the image code (in-memory files, recorded boxes, BMP builder).
#include "image_test_env.h"

#include <fstream>

#include "rctpack.h"

namespace quenor::test {
namespace {
// Replaces the image code's file, box and log services with callbacks that work on one MemFiles,
// and builds or reads the bytes tests put there. The callbacks capture nothing and reach the data
// through g_files, so the caller's MemFiles must outlive the installation. Installs do not nest: a
// second one before UninstallMemFiles overwrites g_saved with the test callbacks.
MemFiles* g_files = nullptr;
TImageEnv g_saved;

const std::vector<u8>* Find(const char* name) {
  if (!g_files || !name) return nullptr;
  auto it = g_files->files.find(name);
  return it == g_files->files.end() ? nullptr : &it->second;
}
}  // namespace

void InstallMemFiles(MemFiles* files) {
  g_files = files;
  TImageEnv env;
  env.open = [](const char* name) -> std::FILE* {
    const std::vector<u8>* f = Find(name);
    if (!f) return nullptr;
    // Only names that are found count as opens.
    ++g_files->opens;
    std::FILE* tmp = std::tmpfile();
    if (!tmp) return nullptr;
    std::fwrite(f->data(), 1, f->size(), tmp);
    // Without the rewind the reader would start at the end of the data just written.
    std::rewind(tmp);
    return tmp;
  };
  env.exists = [](const char* name) { return Find(name) != nullptr; };
  env.size = [](const char* name) -> unsigned long {
    const std::vector<u8>* f = Find(name);
    if (!f) return 0;
    // A recorded size replaces the real one only for a file that exists; a missing file reports 0.
    auto it = g_files->sizes.find(name);
    return it == g_files->sizes.end() ? f->size() : it->second;
  };
  env.pngErrorBox = [] { ++g_files->pngBoxes; };
  env.retryErrorBox = [](const char* text) { g_files->retryBoxes.push_back(text); };
  env.log = [](std::string_view line) { g_files->logs.emplace_back(line); };
  g_saved = SetImageEnv(env);
}

void UninstallMemFiles() {
  // The services go back first, since the box and log callbacks use g_files without a null check.
  SetImageEnv(g_saved);
  g_files = nullptr;
}

std::vector<u8> ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<u8> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read keeps only the bytes that arrived.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void PutU16(std::vector<u8>& v, u32 x) { rctpack::PutU16(v, x); }
void PutU32(std::vector<u8>& v, u32 x) { rctpack::PutU32(v, x); }

std::vector<u8> MakeBmp(int w, int h, int bits, const std::vector<u8>& pixels, bool topDown, int colours,
                        bool coreHeader) {
  const int bpp = bits / 8;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and become 12.
  const int rowBytes = (w * bpp + 3) / 4 * 4;
  const int palette = bits == 8 ? colours : 0;
  const int headerBytes = coreHeader ? 12 : 40;
  const int entry = coreHeader ? 3 : 4;
  // With the 40-byte header, 54 at 24 bits and 14 + 40 + 256 * 4 = 1078 at 8 bits with a full
  // palette.
  const u32 off = 14 + headerBytes + palette * entry;
  const u32 total = off + rowBytes * h;
  std::vector<u8> v;
  v.push_back('B');
  v.push_back('M');
  PutU32(v, total);
  PutU32(v, 0);
  PutU32(v, off);
  if (coreHeader) {
    PutU32(v, 12);
    PutU16(v, w);
    PutU16(v, h);
    PutU16(v, 1);
    PutU16(v, bits);
  } else {
    PutU32(v, 40);
    PutU32(v, w);
    PutU32(v, topDown ? -h : h);
    PutU16(v, 1);
    PutU16(v, bits);
    PutU32(v, 0);
    PutU32(v, rowBytes * h);
    PutU32(v, 2835);
    PutU32(v, 2835);
    PutU32(v, bits == 8 ? colours : 0);
    PutU32(v, 0);
  }
  for (int i = 0; i < palette; ++i) {
    v.push_back(static_cast<u8>(i));        // blue
    v.push_back(static_cast<u8>(255 - i));  // green
    v.push_back(static_cast<u8>(i / 2));    // red
    if (!coreHeader) v.push_back(0);
  }
  for (int r = 0; r < h; ++r) {
    // Bottom-up files start with the last image row, y = h - 1.
    const int y = topDown ? r : h - 1 - r;
    const u8* row = pixels.data() + static_cast<size_t>(y) * w * bpp;
    v.insert(v.end(), row, row + w * bpp);
    for (int p = w * bpp; p < rowBytes; ++p) v.push_back(0);
  }
  return v;
}

}  // namespace quenor::test
