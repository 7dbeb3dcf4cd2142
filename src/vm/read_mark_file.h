// The read-mark file "savedata\quenor_readmark.qss" under the save root: entries of a 148-byte
// header (name char[128], bitmap size u32, line count u32, 12 unused bytes) and the bitmap.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

constexpr size_t kReadMarkHeaderSize = 148;
constexpr char kReadMarkFileName[] = "savedata\\quenor_readmark.qss";

// Once per run (later calls do nothing): reads the file under the save root and links every
// valid entry at the head of the list. A missing file leaves the list empty.
void LoadReadMarks();
// Parses file contents and links every valid entry. An entry whose header or bitmap runs past
// the end ends loading; an entry with an unterminated or empty name, or a bitmap size other
// than its line count needs, is skipped; of two entries with one name the later one stays.
// Returns the number of valid entries read.
size_t LoadReadMarksFromBytes(const u8* data, size_t size);

// The file contents for the list as it stands (head first).
std::vector<u8> SerializeReadMarks();
// Unless the list is empty or env LOADSAVEDISABLE is set: writes every record (through a
// temporary file renamed over the old one, so a failed write leaves the old file), then
// detaches the records from objects and frames and frees them. A file that cannot be created
// is skipped silently (the records are still freed). Returns true when the file was written.
bool SaveReadMarks();

// Tests: the next LoadReadMarks reads again.
void ResetReadMarkLoadForTests();

}  // namespace quenor
