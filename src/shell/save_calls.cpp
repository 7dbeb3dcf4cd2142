// The save system calls (save point, write, load, slot files, titles, dates, switches, the
// file dialogs) and the wiring of the saves into the runtime, the requests and the menu.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/accessors.h"
#include "files/boxes.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/host_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "shell/call_args.h"
#include "shell/command_hook.h"
#include "shell/lifecycle.h"
#include "shell/requests.h"
#include "shell/save_bytes.h"
#include "shell/save_file.h"
#include "shell/save_internal.h"
#include "shell/save_slots.h"
#include "shell/save_thumbnail.h"
#include "shell/system_file.h"
#include "vm/dispatch.h"
#include "vm/interp.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/thread.h"

namespace quenor {

using namespace save_bytes;
using shell_args::Int;
using shell_args::Result;

namespace {

// Fifteen characters and the closing NUL fill the 16-byte signature field exactly, so the
// comparisons below cover the terminator too. save_file.cpp writes its own copy of this text; if
// the two differ, titles and dates come back empty and title changes do nothing.
constexpr char kSignature[kSaveSignatureBytes] = "QuenorSavV1.103";

i32 TextResult(const std::string& s) { return lib::PushText(s); }

// The double remainder keeps the result within 0 to 99 for negative input as well: a tm_year of
// 124 gives "24", and -5 gives -5 + 100 = 95.
std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

// A load that was checked: the interpreter leaves its loop with 2 and the run loop loads.
void StartLoad() {
  SetRunState(kRunLoadSave);
  // While this flag is set, SysSaveWrite skips the slots that name the last-save file, so the
  // resumed script's first write to it does not replace that file.
  SetJustLoaded(1);
  SetSavingEnabled(1);
  SetSavePointsEnabled(1);
  ClearDeliveredAndHandledRequests();
  // InstallSaveServices does not fill in this service, so it is tested before the call.
  if (GetRuntimeServices().stop_movie) GetRuntimeServices().stop_movie();
}

// 0 when the load starts; -1 (with the notice for a damaged file) otherwise.
i32 LoadFrom(const std::string& engine_path) {
  // PrepareLoad checks the whole file without touching anything live, so a -1 from here leaves the
  // running script as it was. A missing file fails silently; only a refused one brings up the
  // notice.
  const TLoadCheck check = PrepareLoad(engine_path);
  if (check == TLoadCheck::kRefused) ShowNoticeBox(SJ("ロードに失敗しました"));
  if (check != TLoadCheck::kReady) return -1;
  StartLoad();
  return 0;
}

// As a control call this one manages the stack itself: it works out where its arguments begin,
// pushes the result and then drops the range, while the plain calls answer through Result or
// TextResult.
i32 SysSavePoint(i32 argc, bool drop) {
  const i32 base = CurrentFrame()->top - argc;
  // The title is stored whether or not a snapshot follows. Without a text as first argument the
  // old title stays.
  if (argc >= 1 && lib::ArgIsText(argc, 1)) SetSnapshotTitle(shell_args::Text(argc, 1));
  // This must come before the push below. The saved frame points back at this call and a load runs
  // it again, so the saved stack has to hold the arguments but not yet the result.
  if (AreSavePointsEnabled() && IsSavingEnabled()) TakeSnapshot();
  StackPushInt(0);
  StackDropRange(base, CurrentFrame()->top, drop);
  return 0;
}

// Slots below 0 and slot 10001 share the last-save file. After a load, the first write to it is
// skipped yet still answers 0; other slots are written regardless, and both ways clear the flag.
// With saving disabled the call answers 0 at once and leaves the flag alone.
i32 SysSaveWrite(i32 argc, bool) {
  if (!IsSavingEnabled()) return Result(0);
  const i32 slot = Int(argc, 1);
  i32 r = 0;
  if (slot < 0 || slot == 10001) {
    if (!GetJustLoaded()) r = WriteSaveFile(SlotFileName(slot)) ? 0 : -1;
  } else {
    const std::string path = SlotFileName(slot);
    // The conditional binds last, so 0 needs both a non-empty name and a successful write.
    r = !path.empty() && WriteSaveFile(path) ? 0 : -1;
  }
  SetJustLoaded(0);
  return Result(r);
}

// An answer of 0 means only that the file passed its checks and the load was requested; the run
// loop puts it into the runtime later. A slot without a file name gives -1 and no notice.
i32 SysSaveLoad(i32 argc, bool) {
  const std::string path = SlotFileName(Int(argc, 1));
  return Result(path.empty() ? -1 : LoadFrom(path));
}

// Uses the numbered name even for slots that SlotFileName maps elsewhere: 10001 means
// quenor_10001.sav here, not the last-save file. The answer is -1 on each path, so it does not
// tell a script whether a file was removed.
i32 SysSaveDelete(i32 argc, bool) {
  if (GetLoadSaveDisable() != 0) return Result(-1);
  const std::string host = SaveHostPath(NumberedSlotFileName(Int(argc, 1)));
  std::error_code ec;
  if (!host.empty() && std::filesystem::remove(host, ec)) {
    SyncHostDir(std::filesystem::path(host).parent_path().string());
    RefreshHostDirCache();
  }
  return Result(-1);
}

i32 SysSaveCopy(i32 argc, bool) {
  const i32 from = Int(argc, 1), to = Int(argc, 2);
  if (from == to || GetLoadSaveDisable() != 0) return Result(-1);  // a copy onto itself leaves the file as it is
  const std::string src = SaveHostPath(NumberedSlotFileName(from));
  HostFileInfo info;
  std::vector<u8> bytes;
  // The destination is replaced only by a whole copy: a missing source leaves it alone.
  if (src.empty() || !StatHostPath(src, &info) || !ReadHostFileBytes(src, kMaxSaveFileBytes, &bytes))
    return Result(-1);
  const std::string dst = EnsureSaveFolder() ? SaveHostPath(NumberedSlotFileName(to)) : std::string();
  // Passing on the source's write time keeps the date: SlotDateText reads that time, so the copy
  // shows when the original was saved.
  if (dst.empty() ||
      !WriteFileAtomicWithTime(dst, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               info.write_time, true))
    ShowErrorBox(SJ("ファイルの書き込みでエラーが発生しました"));
  RefreshHostDirCache();
  return Result(-1);
}

i32 SysSaveGetTitle(i32 argc, bool) { return TextResult(SlotTitleText(Int(argc, 1))); }

// Reads the whole file, replaces the 128-byte title field in memory and writes everything back.
// The old write time goes with it, so a new title does not alter the slot's date.
i32 SysSaveSetTitle(i32 argc, bool) {
  if (GetLoadSaveDisable() != 0) return Result(0);
  const std::string host = SaveHostPath(SlotFileName(Int(argc, 1)));
  HostFileInfo info;
  std::vector<u8> bytes;
  if (host.empty() || !StatHostPath(host, &info) || !ReadHostFileBytes(host, kMaxSaveFileBytes, &bytes) ||
      bytes.size() < kSaveSignatureBytes || std::memcmp(bytes.data(), kSignature, kSaveSignatureBytes) != 0)
    return Result(0);
  // The field occupies bytes 16 to 143, so a file shorter than 144 bytes cannot hold it and is
  // left untouched.
  if (bytes.size() < kSaveTitleOffset + kSaveTitleBytes) return Result(0);
  char* field = reinterpret_cast<char*>(bytes.data() + kSaveTitleOffset);
  std::memset(field, 0, kSaveTitleBytes);
  SjisCopy(field, kSaveTitleBytes, shell_args::Text(argc, 2).c_str());
  if (!WriteFileAtomicWithTime(host, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               info.write_time, true))
    ShowErrorBox(SJ("ファイルの書き込みでエラーが発生しました"));
  return Result(0);
}

i32 SysSaveGetDate(i32 argc, bool) { return TextResult(SlotDateText(Int(argc, 1))); }

// The month comes first here, while SlotDateText puts the year first: 5 March 2024 at 14:07:09
// gives "03/05/24 14:07:09".
i32 SysSaveNowDate(i32, bool) {
  const std::tm t = LibraryLocalTime();
  return TextResult(TwoDigits(t.tm_mon + 1) + "/" + TwoDigits(t.tm_mday) + "/" + TwoDigits(t.tm_year) + " " +
                    TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec));
}

i32 SysSavePointTitle(i32, bool) { return TextResult(SnapshotTitle()); }

i32 SysSaveWriteDialog(i32, bool) {
  // A snapshot and enabled saving are both needed before the dialog opens. Cancelling keeps the
  // just-loaded flag, while an attempted write clears it even when it fails.
  if (!CanSaveNowFromSaves() || GetLoadSaveDisable() != 0) return Result(-1);
  std::string path;
  if (!ChooseSaveFile(&path, 1, SnapshotTitle())) return Result(-1);
  const bool ok = WriteSaveFile(path);
  SetJustLoaded(0);
  return Result(ok ? 0 : -1);
}

i32 SysSaveLoadDialog(i32, bool) {
  std::string path;
  if (!ChooseSaveFile(&path, 0, std::string())) return Result(-1);
  return Result(LoadFrom(path));
}

i32 SysSavePointDisable(i32, bool) {
  // Read before the change, so the script receives the old state and can put it back later.
  const i32 was = AreSavePointsEnabled();
  SetSavePointsEnabled(0);
  return Result(was);
}

i32 SysSavePointEnable(i32, bool) {
  SetSavePointsEnabled(1);
  return Result(0);
}

i32 SysSaveDisable(i32, bool) {
  const i32 was = IsSavingEnabled();
  SetSavingEnabled(0);
  // Must follow the change: CanSaveNowFromSaves, installed below as can_save_now, reads this
  // switch.
  SyncMenuState();
  return Result(was);
}

i32 SysSaveEnable(i32, bool) {
  SetSavingEnabled(1);
  SyncMenuState();
  return Result(0);
}

i32 SysSaveIsDisabled(i32, bool) { return Result(IsSavingEnabled() ? 0 : 1); }

// ---- the services of the runtime, the requests and the menu ----

bool RequestWrite(const char* path) { return WriteSaveFile(path ? path : ""); }
// The enum's numbers pass through as they are (0 ready, 1 missing, 2 refused), so renumbering
// TLoadCheck would change what the requests receive.
i32 RequestCheckLoad(const char* path) { return static_cast<i32>(PrepareLoad(path ? path : "")); }
void RequestSetLoadPath(const char*) {}  // PrepareLoad has made it the load path
bool RequestChooseLoad(std::string* path) { return ChooseSaveFile(path, 0, std::string()); }
bool RequestChooseSave(std::string* path) { return ChooseSaveFile(path, 1, SnapshotTitle()); }
void RequestWriteSystemFile() { WriteSystemFile(); }

}  // namespace

std::string SlotTitleText(i32 slot) {
  std::FILE* f = nullptr;
  const std::string host = SaveHostPath(SlotFileName(slot));
  if (!host.empty()) f = std::fopen(host.c_str(), "rb");
  if (!f) return std::string();
  // 16 + 128 = 144 bytes are enough for signature and title, so the rest of the file is not read.
  u8 head[kSaveTitleOffset + kSaveTitleBytes];
  const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!ok || std::memcmp(head, kSignature, kSaveSignatureBytes) != 0) return std::string();
  const std::string_view t(reinterpret_cast<const char*>(head + kSaveTitleOffset), kSaveTitleBytes);
  // The field on disk may lack a terminator, so the text is limited to 127 bytes and cut on a
  // character boundary.
  return std::string(t.substr(0, SjisCutLength(t, kSaveTitleBytes - 1)));
}

std::string SlotDateText(i32 slot) {
  const std::string host = SaveHostPath(SlotFileName(slot));
  HostFileInfo info;
  if (host.empty() || !StatHostPath(host, &info) || !info.is_regular) return std::string();
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return std::string();
  u8 head[kSaveSignatureBytes];
  const bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  if (!ok || std::memcmp(head, kSignature, kSaveSignatureBytes) != 0) return std::string();
  // Moves a count of 100-nanosecond units from the 1601 epoch to the 1970 one; the division then
  // gives seconds. For example, 116444736010000000 leaves 10,000,000, which is 1 second. Earlier
  // times become 0 instead of wrapping around in the unsigned type.
  constexpr u64 kEpochDelta = 116444736000000000ull;
  const std::time_t secs = static_cast<std::time_t>((info.write_time > kEpochDelta ? info.write_time - kEpochDelta : 0) / 10000000ull);
  std::tm t{};
  if (!LocalTimeOf(secs, &t)) return std::string();
  return TwoDigits(t.tm_year) + "/" + TwoDigits(t.tm_mon + 1) + "/" + TwoDigits(t.tm_mday) + " " + TwoDigits(t.tm_hour) +
         ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
}

void RegisterSaveSyscalls() {
  // IsSavePointInstruction looks for this same key in the bytecode, so registration and check must
  // share the constant.
  RegisterSyscall(kSavePointKey, SysSavePoint, TSyscallKind::kControl);
  RegisterSyscall(0x89018DD1, SysSaveWrite, TSyscallKind::kPlain);
  RegisterSyscall(0x3A3CA0F1, SysSaveLoad, TSyscallKind::kPlain);
  RegisterSyscall(0x168EFCB7, SysSaveDelete, TSyscallKind::kPlain);
  RegisterSyscall(0x490D6B50, SysSaveCopy, TSyscallKind::kPlain);
  RegisterSyscall(0x65075141, SysSaveGetTitle, TSyscallKind::kPlain);
  RegisterSyscall(0x3474D65B, SysSaveSetTitle, TSyscallKind::kPlain);
  RegisterSyscall(0xA549E852, SysSaveGetDate, TSyscallKind::kPlain);
  RegisterSyscall(0x8CD709F9, SysSaveNowDate, TSyscallKind::kPlain);
  RegisterSyscall(0x4C99B0EA, SysSavePointTitle, TSyscallKind::kPlain);
  RegisterSyscall(0x8F874E29, SysSaveWriteDialog, TSyscallKind::kPlain);
  RegisterSyscall(0x3CBA6309, SysSaveLoadDialog, TSyscallKind::kPlain);
  RegisterSyscall(0x7C3B36C5, SysSavePointDisable, TSyscallKind::kPlain);
  RegisterSyscall(0x1BB47604, SysSavePointEnable, TSyscallKind::kPlain);
  RegisterSyscall(0x44B5C4ED, SysSaveDisable, TSyscallKind::kPlain);
  RegisterSyscall(0x4D849AA6, SysSaveEnable, TSyscallKind::kPlain);
  RegisterSyscall(0x4FFAB7C4, SysSaveIsDisabled, TSyscallKind::kPlain);
  RegisterThumbnailSyscalls();
  RegisterSeenNameSyscalls();
  RegisterSlotDialogSyscalls();
}

void InstallSaveServices() {
  TRuntimeServices rs;
  rs.clear_save_switches = &ClearSaveSwitches;
  rs.read_system_file = &ReadSystemFile;
  rs.reset_save_snapshot = &ResetSaveSnapshot;
  rs.write_system_file = &RequestWriteSystemFile;
  rs.free_thumbnail = &FreeThumbnail;
  rs.free_save_snapshot = &FreeSaveSnapshot;
  rs.restore_audio_state = &RestoreSavedAudio;
  rs.saved_message_window_flag = &SavedMessageWindowFlag;
  rs.read_save_file = &ReadSaveFile;
  SetRuntimeServices(rs);
  TRequestServices req;
  req.write_save_file = &RequestWrite;
  req.check_load = &RequestCheckLoad;
  req.set_load_path = &RequestSetLoadPath;
  req.choose_load_file = &RequestChooseLoad;
  req.choose_save_file = &RequestChooseSave;
  req.set_just_loaded = &SetJustLoaded;
  SetRequestServices(req);
  TCommandHookServices hs;
  hs.can_save_now = &CanSaveNowFromSaves;
  SetCommandHookServices(hs);
}

}  // namespace quenor
