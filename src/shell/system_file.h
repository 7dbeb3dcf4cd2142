// The system file: the eternal variables and the seen-name table that belong to the player
// rather than to one saved game, read once per process and written at the release and after
// every save file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace quenor {

// TSystemFileHeader, little-endian.
constexpr size_t kSystemHeaderBytes = 40024;
constexpr size_t kSystemCountOffset = 16;
constexpr size_t kSystemBlobSizeOffset = 20;
constexpr size_t kSystemSeenOffset = 24;
constexpr i32 kSeenNameSlots = 10000;
constexpr char kSystemFileName[] = "savedata\\quenor_system.qss";

// The bytes of the system file for the eternal variables and the seen names as they are now.
std::vector<u8> EncodeSystemFile();
// Writes the system file atomically (nothing while env LOADSAVEDISABLE is set). The file is
// written even without eternal variables, so the seen names are kept. Failures are silent;
// false when nothing was written.
bool WriteSystemFile();

// Checks a system-file image whole; false with the reason when any check fails.
bool CheckSystemImage(const std::vector<u8>& bytes, std::string* why);
// The first runtime reset: reads the file into the eternal table and the seen-name table. A
// missing file, or one that fails a check, gives an empty eternal table and no seen names; a
// foreign or damaged one also writes "エターナルフラグの読み込みに失敗しました" to stderr.
void ReadSystemFile();
// Puts a checked image into the eternal table and the seen-name table (ReadSystemFile's work).
void CommitSystemImage(const std::vector<u8>& bytes);

// The seen-name key: CRC-32 of the name cut at its first "." and lower-cased (ASCII and
// full-width Latin letters; trail bytes never folded); names are taken to 259 bytes.
u32 SeenNameKey(std::string_view name);
// 0 added or present, -1 when the table is full.
i32 SetSeenName(u32 key);
// 1 when present.
i32 TestSeenName(u32 key);
// The live table (kSeenNameSlots entries, 0 = free) and forgetting it (tests).
const u32* SeenNameTable();
void ClearSeenNames();

// Registers seen_name_set and seen_name_test.
void RegisterSeenNameSyscalls();

}  // namespace quenor
