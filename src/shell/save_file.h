// Save files and save points: the snapshot the save point takes of the main script thread, the
// save header and saved frames at their byte offsets, writing a save file, the checked load
// that rebuilds the script state, the slot files and the save switches.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

// TSaveHeader, little-endian, at the start of every save file.
constexpr size_t kSaveHeaderBytes = 41952;
constexpr size_t kSaveSignatureBytes = 16;
constexpr size_t kSaveTitleOffset = 16;
constexpr size_t kSaveTitleBytes = 128;
constexpr size_t kSaveFrameIndexOffset = 144;
constexpr size_t kSaveThumbWidthOffset = 148;
constexpr size_t kSaveThumbHeightOffset = 152;
constexpr size_t kSaveGlobalCountOffset = 156;
constexpr size_t kSaveThreadCountOffset = 160;
constexpr size_t kSaveStackCountOffset = 164;
constexpr size_t kSaveBlobSizeOffset = 168;
constexpr size_t kSaveAudioOffset = 172;          // TSaveAudio, 1,776 bytes
constexpr size_t kSaveAudioBytes = 1776;
constexpr size_t kSaveMessageWindowOffset = 1948;
constexpr size_t kSaveMessageLogOffset = 1952;    // 40,000 bytes

// TSavedFrame, 168 bytes, one per call frame of the main thread, bottom frame first.
constexpr size_t kSavedFrameBytes = 168;
constexpr size_t kSavedFrameNameBytes = 128;

// Thumbnails wider or taller than this are neither captured nor read.
constexpr i32 kMaxThumbnailSide = 4096;
// Save files larger than this are not read.
constexpr size_t kMaxSaveFileBytes = size_t{512} << 20;

// The key of save_point and the opcodes of the system-call instruction (keep, drop).
constexpr u32 kSavePointKey = 0xF8004993;
constexpr u16 kSyscallKeepOpcode = 0x834;
constexpr u16 kSyscallDropOpcode = 0x835;

// ---- switches and the snapshot ----
// Runtime reset: saving, save points and the snapshot-taken flag off.
void ClearSaveSwitches();
// Runtime reset: the snapshot tables emptied, the header's counts and message-log copy and the
// live message log zeroed (the first call makes the header with its signature).
void ResetSaveSnapshot();
// Orderly release: the snapshot tables freed.
void FreeSaveSnapshot();
i32 IsSavingEnabled();
void SetSavingEnabled(i32 on);
i32 AreSavePointsEnabled();
void SetSavePointsEnabled(i32 on);
bool IsSnapshotTaken();
i32 GetJustLoaded();
void SetJustLoaded(i32 on);
// Saving is enabled and a save point has been passed since the last reset or load.
i32 CanSaveNowFromSaves();
// The header of the snapshot (also the header of the save read last), kSaveHeaderBytes long.
const u8* SaveHeaderBytes();
// The title held in the snapshot.
std::string SnapshotTitle();
// save_point's two steps: the title (cut to 127 bytes on a character boundary), and the
// snapshot of the main thread when save points and saving are on. The snapshot is taken only
// when the main thread stands right after a save_point call and every frame lies in a loaded
// object's code; otherwise the old snapshot stays. True when a snapshot was taken.
void SetSnapshotTitle(const std::string& title);
bool TakeSnapshot();

// ---- writing ----
// The bytes of a save file of the current snapshot (with the captured thumbnail).
std::vector<u8> EncodeSaveFile();
// Writes the snapshot atomically to an engine path under the save root (its "savedata" folder
// made first) and then the system file. Nothing is written while env LOADSAVEDISABLE is set or
// without a snapshot (false, no box); a write that fails shows "ファイルの書き込みでエラーが
// 発生しました" and answers false.
bool WriteSaveFile(const std::string& engine_path);

// ---- reading ----
// A save file checked whole: every field, record and offset, and the code of every frame's
// script object (the top frame at a save_point call). Nothing live is touched.
struct TCheckedSave;
struct TCheckedSaveDeleter {
  void operator()(TCheckedSave* s) const;
};
using TCheckedSavePtr = std::unique_ptr<TCheckedSave, TCheckedSaveDeleter>;
// Checks a file image; null with the reason in `why` when any check fails.
TCheckedSavePtr CheckSaveImage(std::vector<u8> bytes, std::string* why);

enum class TLoadCheck : i32 { kReady = 0, kMissing = 1, kRefused = 2 };
// Reads the file at an engine path under the save root and checks it. Ready: it becomes the
// load path and the image that the next ReadSaveFile puts into the runtime.
TLoadCheck PrepareLoad(const std::string& engine_path);
// The run loop after the reset that follows a load request: puts the prepared save (or, when
// none was prepared, the load path read and checked now) into the runtime. False when there
// was nothing that passed the checks: the runtime stays as the reset left it.
bool ReadSaveFile();
// Commits a checked image into a freshly reset runtime (ReadSaveFile's work; tests).
bool CommitCheckedSave(TCheckedSave& save);
const std::string& GetLoadPath();
// The message-window flag of the header read last (0 or 1).
i32 SavedMessageWindowFlag();
// Replays the audio block of the header read last.
void RestoreSavedAudio();

// ---- slots ----
// The engine path of a slot's file under the save root ("savedata\..." put under the root by
// PrefixSaveRoot's rule); quick-ring slots beyond the ring name no file (empty).
std::string SlotFileName(i32 slot);
// The numbered name "savedata\quenor_%04d.sav" for any slot (save_delete, save_copy).
std::string NumberedSlotFileName(i32 slot);
// Host path of an engine path under the save root ("" when it cannot be named).
std::string SaveHostPath(const std::string& engine_path);
// Makes the "savedata" folder under the save root; false when it cannot be made.
bool EnsureSaveFolder();
// Reads a host file whole (at most `limit` bytes); false when missing, unreadable or larger.
bool ReadHostFileBytes(const std::string& host_path, size_t limit, std::vector<u8>* out);

// Tests: the module as a new process has it (no header, no snapshot, nothing prepared,
// no captured thumbnail, no seen names).
void ResetSavesForTests();

// Registers the save system calls.
void RegisterSaveSyscalls();
// Connects the saves to the runtime reset, the release, the run loop, the requests and the menu.
void InstallSaveServices();

}  // namespace quenor
