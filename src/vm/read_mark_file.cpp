// Loading and saving the read-mark file, validating every entry before it is used.
#include "vm/read_mark_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "files/accessors.h"
#include "platform/atomic_file.h"
#include "platform/sjis.h"
#include "vm/object.h"
#include "vm/read_marks.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"

namespace quenor {
namespace {

bool g_loaded = false;

// A read-mark file larger than this is not a file this engine wrote.
constexpr long kMaxReadMarkFile = 256L * 1024 * 1024;

u32 ReadU32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
void PutU32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Objects and frames that still point at records lose their pointers before the records go.
void DetachReadMarks() {
  for (TScriptObject* o = GetObjectList(); o; o = o->next) o->read_marks = nullptr;
  for (TScriptThread* t = GetThreadList(); t; t = t->next) {
    for (int i = 0; i < kMaxFrames; ++i) {
      t->frames[i].read_marks = nullptr;
      t->frames[i].read_mark_lookup = TReadMarkLookup::kNotYet;
    }
  }
}

}  // namespace

size_t LoadReadMarksFromBytes(const u8* data, size_t size) {
  size_t pos = 0;
  size_t linked = 0;
  // Records by folded name, so that finding an earlier entry of the same name does not walk the
  // whole list for every entry (a file of many entries would take quadratic time).
  std::unordered_map<std::string, TReadMarkRecord*> by_name;
  for (TReadMarkRecord* r = GetReadMarkList(); r; r = r->next) by_name.try_emplace(SjisToLower(r->name), r);
  while (size - pos >= kReadMarkHeaderSize) {
    const u8* h = data + pos;
    const u32 bitmap_size = ReadU32(h + 128);
    const u32 line_count = ReadU32(h + 132);
    if (bitmap_size > size - pos - kReadMarkHeaderSize) break;  // ends inside its bitmap
    const u8* bitmap = h + kReadMarkHeaderSize;
    pos += kReadMarkHeaderSize + bitmap_size;
    const void* nul = std::memchr(h, 0, 128);
    if (!nul || nul == h) continue;  // unterminated or empty name
    if (line_count == 0 || bitmap_size != ReadMarkBitmapSize(line_count)) continue;
    const char* name = reinterpret_cast<const char*>(h);
    // A later entry of the same name is the one every lookup finds; the earlier one could
    // never be used again, so it goes.
    const std::string key = SjisToLower(name);
    auto found = by_name.find(key);
    if (found != by_name.end()) {
      FreeReadMarkRecord(found->second);
      by_name.erase(found);
    }
    TReadMarkRecord* r = AddReadMarkRecord(name, line_count, bitmap_size);
    if (!r) continue;
    by_name.emplace(key, r);
    std::memcpy(r->bitmap, bitmap, bitmap_size);
    ++linked;
  }
  return linked;
}

void LoadReadMarks() {
  if (g_loaded) return;
  g_loaded = true;
  const std::string path = VmSaveRootPath(kReadMarkFileName);
  if (path.empty()) return;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return;
  std::vector<u8> data;
  if (std::fseek(fp, 0, SEEK_END) == 0) {
    long n = std::ftell(fp);
    if (n > 0 && n <= kMaxReadMarkFile && std::fseek(fp, 0, SEEK_SET) == 0) {
      data.resize(static_cast<size_t>(n));
      data.resize(std::fread(data.data(), 1, data.size(), fp));
    }
  }
  std::fclose(fp);
  LoadReadMarksFromBytes(data.data(), data.size());
}

std::vector<u8> SerializeReadMarks() {
  std::vector<u8> out;
  for (TReadMarkRecord* r = GetReadMarkList(); r; r = r->next) {
    char name[128] = {};
    std::memcpy(name, r->name, sizeof name);
    name[127] = 0;
    const size_t len = std::strlen(name);
    std::memset(name + len, 0, sizeof name - len);
    out.insert(out.end(), name, name + sizeof name);
    PutU32(out, r->bitmap_size);
    PutU32(out, r->line_count);
    out.insert(out.end(), 12, 0);
    out.insert(out.end(), r->bitmap, r->bitmap + r->bitmap_size);
  }
  return out;
}

bool SaveReadMarks() {
  if (!GetReadMarkList() || GetLoadSaveDisable()) return false;
  bool written = false;
  const std::string path = VmSaveRootPath(kReadMarkFileName);
  if (!path.empty()) {
    const std::vector<u8> data = SerializeReadMarks();
    written = WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  DetachReadMarks();
  FreeAllReadMarks();
  return written;
}

void ResetReadMarkLoadForTests() { g_loaded = false; }

}  // namespace quenor
