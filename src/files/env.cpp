// The env file parser and the list of env entries with their lookups.
#include "files/env.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "files/archive.h"
#include "platform/crt.h"
#include "platform/exit.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

struct EnvList {
  std::mutex mutex;
  std::vector<TEnvEntry> entries;
  bool exit_handler = false;
};
// Immortal: read from any thread until the process ends.
EnvList& List() {
  static EnvList* l = new EnvList;
  return *l;
}

bool IsSeparator(u8 c) { return c <= 0x20; }

// One line (or the first piece of a long line) of the file.
void ParseLine(std::string_view line, std::vector<TEnvEntry>* out) {
  size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  if (line.empty()) return;
  u8 first = static_cast<u8>(line[0]);
  if (IsSeparator(first) || first == '/') return;
  size_t key_end = 0;
  while (key_end < line.size() && !IsSeparator(static_cast<u8>(line[key_end]))) ++key_end;
  size_t v = key_end;
  while (v < line.size() && IsSeparator(static_cast<u8>(line[v]))) ++v;
  if (v >= line.size() || v - key_end >= static_cast<size_t>(kEnvValueReach)) return;
  size_t v_end = v;
  while (v_end < line.size() && !IsSeparator(static_cast<u8>(line[v_end]))) ++v_end;
  TEnvEntry e;
  e.key.assign(line.substr(0, key_end));
  e.value.assign(line.substr(v, v_end - v));
  // "|" stands for a blank; the trail byte of a double-byte character is never changed.
  for (size_t i = 0; i < e.value.size();) {
    if (IsSjisLeadByte(static_cast<u8>(e.value[i])) && i + 1 < e.value.size()) {
      i += 2;
      continue;
    }
    if (e.value[i] == '|') e.value[i] = ' ';
    ++i;
  }
  out->push_back(std::move(e));
}

const TEnvEntry* Find(const std::vector<TEnvEntry>& list, const char* key) {
  if (!key) return nullptr;
  for (const TEnvEntry& e : list)
    if (e.key == key) return &e;
  return nullptr;
}

}  // namespace

void ParseEnvText(const char* data, size_t size, std::vector<TEnvEntry>* out) {
  // Text mode ends the file at Ctrl-Z.
  const void* eof = std::memchr(data, 0x1A, size);
  if (eof) size = static_cast<const char*>(eof) - data;
  size_t pos = 0;
  bool continuation = false;
  for (int reads = 0; reads < kEnvMaxReads && pos < size; ++reads) {
    // One read: at most 511 bytes, through the line end.
    size_t limit = size - pos < static_cast<size_t>(kEnvReadSize - 1) ? size - pos : kEnvReadSize - 1;
    const void* nl = std::memchr(data + pos, '\n', limit);
    size_t len = nl ? static_cast<size_t>(static_cast<const char*>(nl) - (data + pos)) + 1 : limit;
    std::string_view piece(data + pos, len);
    pos += len;
    bool ends_line = nl != nullptr || pos >= size;
    // The rest of an over-long line is not a line of its own: it never defines a key.
    if (!continuation) {
      if (piece.substr(0, 5) == "[EOF]") return;
      ParseLine(piece, out);
    }
    continuation = !ends_line;
  }
}

int LoadEnvFile(const char* name) {
  EnvList& l = List();
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.exit_handler) {
      l.exit_handler = true;
      PushExitHandler(&FreeEnvList);
    }
  }
  // Read no further than the file's own data: inside an archive the next entry follows. The
  // size is asked once the stream is open (Retry may have put the file in place). A stream that
  // starts past 0 is an archive entry, whose size is exact even when it is 0; a loose or folder
  // file ends where its data ends, so an unknown size there reads up to the read limit.
  constexpr size_t kMaxBytes = static_cast<size_t>(kEnvMaxReads) * (kEnvReadSize - 1);
  FILE* f = Ffopen(name, "rt");
  const bool in_archive = std::ftell(f) > 0;
  size_t want = GetFileSizeByName(name);
  if ((want == 0 && !in_archive) || want > kMaxBytes) want = kMaxBytes;
  std::string text(want, '\0');
  size_t got = std::fread(text.data(), 1, want, f);
  std::fclose(f);
  std::vector<TEnvEntry> parsed;
  ParseEnvText(text.data(), got, &parsed);
  std::lock_guard<std::mutex> lock(l.mutex);
  for (TEnvEntry& e : parsed) l.entries.push_back(std::move(e));
  return 0;
}

void FreeEnvList() {
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  std::vector<TEnvEntry>().swap(l.entries);
}

int GetEnvInt(const char* key, int def) {
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  const TEnvEntry* e = Find(l.entries, key);
  return e ? ParseIntLikeAtoi(e->value.c_str()) : def;
}

char* GetEnvString(const char* key, char* buffer, size_t size, const char* def) {
  if (!buffer || size == 0) return buffer;
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  const TEnvEntry* e = Find(l.entries, key);
  const char* src = e ? e->value.c_str() : (def ? def : "");
  size_t n = std::strlen(src);
  if (n > size - 1) n = SjisCutLength(std::string_view(src, n), size - 1);
  std::memcpy(buffer, src, n);
  buffer[n] = '\0';
  return buffer;
}

std::string GetEnvString(const char* key, const char* def) {
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  const TEnvEntry* e = Find(l.entries, key);
  return e ? e->value : std::string(def ? def : "");
}

bool HasEnvKey(const char* key) {
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  return Find(l.entries, key) != nullptr;
}

void SetEnvTextForTests(std::string_view text) {
  std::vector<TEnvEntry> parsed;
  ParseEnvText(text.data(), text.size(), &parsed);
  EnvList& l = List();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.entries = std::move(parsed);
}

}  // namespace quenor
