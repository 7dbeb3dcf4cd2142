// The save switches, the save-point snapshot of the main thread, the save-file image and its
// atomic write, and the slot file names.
#include "shell/save_file.h"

#include <cstdio>
#include <cstring>

#include "audio/save_audio.h"
#include "files/accessors.h"
#include "files/boxes.h"
#include "files/settings.h"
#include "graphics/text/message_log.h"
#include "graphics/text/message_text.h"
#include "platform/atomic_file.h"
#include "platform/hostpath.h"
#include "platform/sjis.h"
#include "shell/save_blob.h"
#include "shell/save_bytes.h"
#include "shell/save_internal.h"
#include "shell/system_file.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/sys_settings.h"
#include "vm/thread.h"

namespace quenor {

using namespace save_bytes;

namespace {

// The one save state behind these functions, also handed out by SaveState(). Its header is kept as
// the file's own little-endian bytes, so EncodeSaveFile can copy it out as it is.
TSaveState g_state;

constexpr char kSignature[kSaveSignatureBytes] = "QuenorSavV1.103";

void PutHeaderI32(size_t at, i32 v) { PutI32(g_state.header + at, v); }

// The offset of a handler or target inside [begin, end), 0 when there is none or it lies
// elsewhere (a file keeps only offsets into the frame's own object).
i32 CodeOffset(const u8* p, const u8* begin, const u8* end) {
  // The end is exclusive: in a 100-byte object, begin + 99 gives 99 and begin + 100 gives 0.
  if (!p || p < begin || p >= end) return 0;
  return static_cast<i32>(p - begin);
}

}  // namespace

TSaveState& SaveState() { return g_state; }

// The record is the 128-byte name followed by ten 4-byte words, 168 bytes in all; `line`, the
// fifth word, lands at 128 + 16 = 144. DecodeSavedFrame lists the fields in the same order, and
// the two lists must change together.
void EncodeSavedFrame(const TSavedFrame& f, u8* out) {
  std::memcpy(out, f.name, kSavedFrameNameBytes);
  const i32 words[] = {f.ip, f.base, f.top, f.discard, f.line, f.decide, f.cancel, f.extra, f.jump, f.exit};
  for (size_t i = 0; i < std::size(words); ++i) PutI32(out + kSavedFrameNameBytes + 4 * i, words[i]);
}

TSavedFrame DecodeSavedFrame(const u8* in) {
  TSavedFrame f;
  std::memcpy(f.name, in, kSavedFrameNameBytes);
  i32* words[] = {&f.ip, &f.base, &f.top, &f.discard, &f.line, &f.decide, &f.cancel, &f.extra, &f.jump, &f.exit};
  for (size_t i = 0; i < std::size(words); ++i) *words[i] = GetI32(in + kSavedFrameNameBytes + 4 * i);
  return f;
}

// Each value gives up its reference before the slots go. clear() keeps the vector's capacity for
// the next snapshot, which is why FreeSaveSnapshot also calls shrink_to_fit.
void ReleaseSnapshotTable(std::vector<TValue>* table) {
  for (TValue& v : *table) ReleaseValue(&v);
  table->clear();
}

// Reads an 8-byte instruction: opcode at 0, key at 2, argument count at 6. `max_args` is the
// number of values the frame has on the stack, so a count that reaches below the frame's base is
// refused.
bool IsSavePointInstruction(const u8* code, u32 code_size, i64 offset, i32 max_args) {
  // A frame standing too close to the start of its code gives a negative offset after TakeSnapshot
  // steps back. The sum is done in 64 bits, so it cannot overflow for a 32-bit offset.
  if (offset < 0 || offset + 8 > static_cast<i64>(code_size)) return false;
  const u8* p = code + offset;
  const u16 op = GetU16(p);
  if (op != kSyscallKeepOpcode && op != kSyscallDropOpcode) return false;
  if (GetU32(p + 2) != kSavePointKey) return false;
  // The count is a signed 16-bit field: 0xFFFF becomes -1 and fails the range check instead of
  // passing as 65535.
  const i32 argc = static_cast<i16>(GetU16(p + 6));
  return argc >= 0 && argc <= max_args;
}

// ---- switches ----

void ClearSaveSwitches() {
  // just_loaded is not among the flags cleared here, so the 1 set by StartLoad outlives this call.
  g_state.saving_enabled = 0;
  g_state.snapshot_taken = 0;
  g_state.save_points_enabled = 0;
}

void ResetSaveSnapshot() {
  // The header is built once. Later calls keep its title and audio block and clear only the parts
  // below.
  if (!g_state.made) {
    std::memset(g_state.header, 0, sizeof g_state.header);
    std::memcpy(g_state.header, kSignature, kSaveSignatureBytes);
    g_state.made = true;
  } else {
    ReleaseSnapshotTable(&g_state.globals);
    ReleaseSnapshotTable(&g_state.thread_vars);
    ReleaseSnapshotTable(&g_state.stack);
    // The counts go to 0 together with the tables, so the header does not announce records that
    // are gone.
    PutHeaderI32(kSaveGlobalCountOffset, 0);
    PutHeaderI32(kSaveThreadCountOffset, 0);
    PutHeaderI32(kSaveStackCountOffset, 0);
    std::memset(g_state.header + kSaveMessageLogOffset, 0, kMessageLogBytes);
  }
  ClearMessageLog();
  g_state.snapshot_taken = 0;
}

void FreeSaveSnapshot() {
  ReleaseSnapshotTable(&g_state.globals);
  ReleaseSnapshotTable(&g_state.thread_vars);
  ReleaseSnapshotTable(&g_state.stack);
  g_state.globals.shrink_to_fit();
  g_state.thread_vars.shrink_to_fit();
  g_state.stack.shrink_to_fit();
}

i32 IsSavingEnabled() { return g_state.saving_enabled; }
void SetSavingEnabled(i32 on) { g_state.saving_enabled = on; }
i32 AreSavePointsEnabled() { return g_state.save_points_enabled; }
void SetSavePointsEnabled(i32 on) { g_state.save_points_enabled = on; }
bool IsSnapshotTaken() { return g_state.snapshot_taken != 0; }
i32 GetJustLoaded() { return g_state.just_loaded; }
void SetJustLoaded(i32 on) { g_state.just_loaded = on; }
// Answers the saving switch itself once a snapshot exists, and 0 before that.
i32 CanSaveNowFromSaves() { return g_state.snapshot_taken ? g_state.saving_enabled : 0; }
const u8* SaveHeaderBytes() { return g_state.header; }

std::string SnapshotTitle() {
  const char* t = reinterpret_cast<const char*>(g_state.header + kSaveTitleOffset);
  return std::string(t, SjisCutLength(std::string_view(t, kSaveTitleBytes), kSaveTitleBytes - 1));
}

// Writes straight into the live header, so the title changes even when no new snapshot follows.
// Zeroing the field first keeps the tail of a longer old title out of the file.
void SetSnapshotTitle(const std::string& title) {
  char* field = reinterpret_cast<char*>(g_state.header + kSaveTitleOffset);
  std::memset(field, 0, kSaveTitleBytes);
  SjisCopy(field, kSaveTitleBytes, title.c_str());
}

// ---- the snapshot ----

bool TakeSnapshot() {
  TScriptThread* main = FindThread(0);
  if (!main) return false;
  const i32 fi = main->frame_index;
  const TCallFrame& top = main->frames[fi];
  // Every frame must lie in a loaded object's code, and the top frame must stand right after
  // a save_point call: a load resumes there and runs it again.
  TSavedFrame frames[kMaxFrames];
  for (i32 i = 0; i <= fi; ++i) {
    const TCallFrame& f = main->frames[i];
    const u8* begin = nullptr;
    const u8* end = nullptr;
    const TScriptObject* obj = FindObjectByCode(f.ip);
    if (!obj || !FindCodeRange(f.ip, &begin, &end)) return false;
    TSavedFrame& s = frames[i];
    std::memset(s.name, 0, sizeof s.name);
    SjisCopy(s.name, sizeof s.name, obj->name);
    // Addresses mean nothing in a later run, so the position is kept as an offset into the code,
    // next to the object's name.
    s.ip = static_cast<i32>(f.ip - begin);
    s.base = f.base;
    s.top = f.top;
    s.discard = f.discard;
    s.line = f.line;
    s.decide = CodeOffset(f.decide_handler, begin, end);
    s.cancel = CodeOffset(f.cancel_handler, begin, end);
    s.extra = CodeOffset(f.extra_handler, begin, end);
    s.jump = CodeOffset(f.jump_target, begin, end);
    s.exit = CodeOffset(f.exit_handler, begin, end);
    if (i == fi) {
      // The frame's ip already stands after the call, so it moves back by one instruction. Only
      // the top frame does this; the lower frames keep their ip as it is.
      s.ip -= static_cast<i32>(kSyscallInstructionBytes);
      if (!IsSavePointInstruction(begin, static_cast<u32>(end - begin), s.ip, f.top - f.base)) return false;
    }
  }
  // The copy below reads the stack from 0 up to this top, so the value must lie within the stack's
  // capacity.
  if (top.top < 0 || top.top > main->stack_capacity) return false;

  ReleaseSnapshotTable(&g_state.globals);
  ReleaseSnapshotTable(&g_state.thread_vars);
  ReleaseSnapshotTable(&g_state.stack);
  const TVariableTable* globals = GetGlobalTable();
  // One copier serves all three tables. An array held by both a global and a stack slot is then
  // copied once and stays shared; a copier per table would split it in two.
  TSnapshotCopier copier;
  auto copy_all = [&copier](const TValue* src, i32 n, std::vector<TValue>* dst) {
    dst->resize(static_cast<size_t>(n));
    for (i32 i = 0; i < n; ++i) copier.Copy(&(*dst)[static_cast<size_t>(i)], src[i]);
  };
  copy_all(globals->slots, globals->count, &g_state.globals);
  copy_all(main->vars.slots, main->vars.count, &g_state.thread_vars);
  copy_all(main->stack, top.top, &g_state.stack);
  for (i32 i = 0; i <= fi; ++i) g_state.frames[static_cast<size_t>(i)] = frames[i];

  std::memcpy(g_state.header, kSignature, kSaveSignatureBytes);
  // This is the index of the top frame, not a count: 2 means that three frame records follow.
  PutHeaderI32(kSaveFrameIndexOffset, fi);
  PutHeaderI32(kSaveGlobalCountOffset, globals->count);
  PutHeaderI32(kSaveThreadCountOffset, main->vars.count);
  PutHeaderI32(kSaveStackCountOffset, top.top);
  // The audio block's reserved words are written as zeros.
  std::memset(g_state.header + kSaveAudioOffset, 0, kSaveAudioBytes);
  // Must run after the zeroing above, which would otherwise wipe the audio state just written.
  SaveAudioState(g_state.header, sizeof g_state.header);
  PutHeaderI32(kSaveMessageWindowOffset, IsMessageWindowOpen() ? 1 : 0);
  CopyMessageLogBytes(g_state.header + kSaveMessageLogOffset);
  // Set last, once tables, frames and header agree, because this flag is what lets WriteSaveFile
  // go ahead.
  g_state.snapshot_taken = 1;
  return true;
}

// ---- writing ----

std::vector<u8> EncodeSaveFile() {
  // The thumbnail and blob sizes are patched into this copy, so the snapshot's own header stays
  // unchanged.
  std::vector<u8> out(g_state.header, g_state.header + kSaveHeaderBytes);
  const TThumbnail& thumb = CapturedThumbnail();
  const bool has_thumb = !thumb.Empty();
  PutI32(out.data() + kSaveThumbWidthOffset, has_thumb ? thumb.width : 0);
  PutI32(out.data() + kSaveThumbHeightOffset, has_thumb ? thumb.height : 0);
  if (has_thumb) AppendBytes(&out, thumb.bgr.data(), thumb.bgr.size());
  const i32 fi = GetI32(g_state.header + kSaveFrameIndexOffset);
  for (i32 i = 0; i <= fi && i < kMaxFrames; ++i) {
    u8 rec[kSavedFrameBytes];
    EncodeSavedFrame(g_state.frames[static_cast<size_t>(i)], rec);
    AppendBytes(&out, rec, sizeof rec);
  }
  // A single writer walks all the tables, so an object shared between them enters the blob once.
  // Records go to `out` while objects collect in the writer. The table order must match the
  // header's counts, as nothing else marks where one table ends.
  TBlobWriter writer;
  for (const std::vector<TValue>* table : {&g_state.globals, &g_state.thread_vars, &g_state.stack})
    for (const TValue& v : *table) writer.AddValue(v, &out);
  // The blob's size is known only after the walk. The address is taken afresh because the appends
  // may have moved the buffer.
  PutI32(out.data() + kSaveBlobSizeOffset, static_cast<i32>(writer.Blob().size()));
  AppendBytes(&out, writer.Blob().data(), writer.Blob().size());
  return out;
}

bool WriteSaveFile(const std::string& engine_path) {
  if (GetLoadSaveDisable() != 0 || !g_state.snapshot_taken) return false;
  const std::vector<u8> bytes = EncodeSaveFile();
  // A blob size that turned negative in the 32-bit field is refused here, before the folder or the
  // file is touched.
  bool ok = GetI32(bytes.data() + kSaveBlobSizeOffset) >= 0 && EnsureSaveFolder();
  std::string host;
  if (ok) host = SaveHostPath(engine_path);
  ok = ok && !host.empty() &&
       WriteFileAtomic(host, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
  if (ok) RefreshHostDirCache();
  else ShowErrorBox(SJ("ファイルの書き込みでエラーが発生しました"));
  // The system file is written even when the save itself failed; only the early return above skips
  // it.
  WriteSystemFile();
  return ok;
}

// ---- slots and paths ----

std::string NumberedSlotFileName(i32 slot) {
  char buf[48];
  // Four digits are a minimum width: 7 gives quenor_0007.sav and 10001 gives quenor_10001.sav.
  std::snprintf(buf, sizeof buf, "savedata\\quenor_%04d.sav", slot);
  return buf;
}

std::string SlotFileName(i32 slot) {
  if (slot < 0 || slot == 10001) return "savedata\\quenor_last.sav";
  if (slot <= 9999) return NumberedSlotFileName(slot);
  const i32 quick = ReadSettingInt(GetRegGlobal(), GetRegLocal(), "QuickNum", 0);
  // C's remainder: slot numbers beyond the ring give a negative number, which names no file.
  const i64 k = (static_cast<i64>(quick) + 10011 - slot) % 8;
  if (k < 0) return std::string();
  char buf[48];
  std::snprintf(buf, sizeof buf, "savedata\\quenor_quick%d.sav", static_cast<int>(k));
  return buf;
}

std::string SaveHostPath(const std::string& engine_path) {
  // The empty name of a slot without a file stays empty, and callers take that as failure.
  if (engine_path.empty()) return std::string();
  return VmSaveRootPath(engine_path);
}

bool EnsureSaveFolder() {
  // An existing folder ends the call here, so directories are made and the cache refreshed only
  // when the lookup finds none.
  if (const std::optional<std::string> found = ResolveHostPath("savedata", VmSaveRootDir())) return true;
  const std::string root = VmSaveRootDir();
  if (root.empty()) return false;
  const bool ok = MakeHostDirs(root + "/savedata");
  RefreshHostDirCache(root);
  return ok;
}

bool ReadHostFileBytes(const std::string& host_path, size_t limit, std::vector<u8>* out) {
  out->clear();
  if (host_path.empty()) return false;
  std::FILE* f = std::fopen(host_path.c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  u8 buf[1 << 16];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    // A zero count can mean the end of the file or a read error, and ferror tells them apart.
    if (n == 0) {
      ok = !std::ferror(f);
      break;
    }
    // Checked before the piece is added, so `out` does not grow past the limit. A file of exactly
    // the limit passes: with 100,000 allowed, 65,536 + 34,464 is not above it.
    if (out->size() + n > limit) {
      ok = false;
      break;
    }
    out->insert(out->end(), buf, buf + n);
  }
  std::fclose(f);
  // A partial read is thrown away, so on failure the caller finds an empty vector.
  if (!ok) out->clear();
  return ok;
}

}  // namespace quenor
