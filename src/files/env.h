// The env file: the game's constants as key/value pairs, read once at start-up.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quenor {

// One env entry (keys as written, values with "|" turned into blanks), in file order.
struct TEnvEntry {
  std::string key;
  std::string value;
};

constexpr int kEnvMaxReads = 400;     // lines (pieces) read at most
constexpr int kEnvReadSize = 512;     // each read takes at most 511 bytes
constexpr int kEnvValueReach = 99;    // the value must begin within this many bytes after the key

// Parses env text held in memory (the first `size` bytes only) and appends its entries.
void ParseEnvText(const char* data, size_t size, std::vector<TEnvEntry>* out);

// Reads the named file through Ffopen ("rt"), bounded by its data size, and appends its
// entries to the list; the first call registers FreeEnvList as an exit handler. Returns 0.
int LoadEnvFile(const char* name);
// Releases every entry.
void FreeEnvList();

// Value of the first entry with exactly this key converted like atoi, or `def`.
int GetEnvInt(const char* key, int def);
// Copies the first entry's value (or `def`) into buffer[0..size), always terminated; returns buffer.
char* GetEnvString(const char* key, char* buffer, size_t size, const char* def);
std::string GetEnvString(const char* key, const char* def);
// True when some entry has this key.
bool HasEnvKey(const char* key);

// For tests: replaces the list with the entries of `text`.
void SetEnvTextForTests(std::string_view text);

}  // namespace quenor
