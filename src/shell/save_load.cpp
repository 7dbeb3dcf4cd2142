// Loading a save file: the whole file checked in a staging image before anything live
// changes, then put into a freshly reset runtime (frames, variables, stack, log, thumbnail).
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "audio/save_audio.h"
#include "files/archive.h"
#include "graphics/text/message_log.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/save_blob.h"
#include "shell/save_bytes.h"
#include "shell/save_file.h"
#include "shell/save_internal.h"
#include "shell/system_file.h"
#include "vm/object.h"
#include "vm/script_clock.h"
#include "vm/thread.h"
#include "vm/variables.h"
#include "vm/vm_memory.h"

namespace quenor {

using namespace save_bytes;

// Loads a save in two stages: the bytes are checked in a private image, and a good image is then
// turned into live runtime state. PrepareLoad reads and checks a file and parks the result in
// g_prepared; ReadSaveFile takes it from there, or prepares again from load_path, and hands it to
// CommitCheckedSave. The checks run header, frames, values, since each relies on counts and
// offsets the one before has proved. Committing rebuilds the variables, stack and frames of thread
// 0 from the same bytes, and fills the snapshot header that the audio and message-window getters
// read later.
struct TCheckedSave {
  std::vector<u8> bytes;
  i32 frame_index = 0;
  i32 thumb_w = 0, thumb_h = 0;
  i32 counts[3] = {};  // global, thread, stack
  size_t thumb_at = 0, frames_at = 0, records_at = 0, blob_at = 0;
  std::vector<TSavedFrame> frames;
  std::vector<u32> code_sizes;  // of each frame's object, as checked
  std::unique_ptr<TBlobReader> reader;
  // The three tables lie back to back, so the records of the earlier tables are skipped first.
  // With counts {5, 3, 9}, record 4 of table 2 is 5 + 3 + 4 = 12 records after records_at. The
  // index is not checked here; callers keep it below counts[table].
  const u8* Record(int table, i32 i) const {
    size_t at = records_at;
    for (int t = 0; t < table; ++t) at += static_cast<size_t>(counts[t]) * kValueRecordBytes;
    return bytes.data() + at + static_cast<size_t>(i) * kValueRecordBytes;
  }
};

void TCheckedSaveDeleter::operator()(TCheckedSave* s) const { delete s; }

namespace {

// The comparison covers the whole field, so the zero bytes after the text must match as well.
constexpr char kSignature[kSaveSignatureBytes] = "QuenorSavV1.103";

TCheckedSavePtr g_prepared;

bool Fail(std::string* why, const char* reason) {
  *why = reason;
  return false;
}

// The code of a script object as a load would find it: the loaded object when it is current,
// else the object file parsed (without loading it). Nothing when it cannot be had.
struct ObjectCode {
  const u8* code = nullptr;
  u32 size = 0;
  std::vector<u8> parsed;
};

bool FindObjectCode(const std::string& name, ObjectCode* out) {
  const TScriptObject* o = FindObjectByName(name.c_str());
  // A loaded object counts as current only while its stamp equals the file's write time. After the
  // file has changed, its new code has to be parsed, since that is what the offsets must fit.
  if (o && o->code && o->file_stamp == GetFileWriteTime(name.c_str())) {
    out->code = o->code;
    out->size = o->code_size;
    return true;
  }
  if (!FileExists(name.c_str())) return false;
  const u32 size = GetFileSizeByName(name.c_str());
  std::FILE* f = OpenByName(name.c_str(), "rb");
  if (!f) return false;
  std::vector<u8> bytes(size);
  // An empty file skips the read, as data() of an empty vector may be null. A short read is caught
  // below by comparing `got` with `size`.
  const size_t got = size ? std::fread(bytes.data(), 1, size, f) : 0;
  std::fclose(f);
  TParsedObject parsed;
  std::string error;
  if (got != size || !ParseScriptObject(bytes.data(), bytes.size(), &parsed, &error)) return false;
  out->parsed = std::move(parsed.code);
  // `code` points into this struct's own vector, so a filled ObjectCode may be moved but not
  // copied: a copy would still point into the source's buffer.
  out->code = out->parsed.data();
  out->size = static_cast<u32>(out->parsed.size());
  return true;
}

// A frame's object name: terminated in its field, already in the form object records carry
// (a file name without folders, upper case, ".QNO"), so it can name nothing outside the game.
bool ObjectNameUsable(const char* field) {
  if (!FieldTerminated(reinterpret_cast<const u8*>(field), kSavedFrameNameBytes) || field[0] == 0) return false;
  std::string norm;
  return NormalizeObjectName(field, &norm) && norm == field;
}

// A decide, cancel or extra handler: 0 or negative is none; a target or exit handler: 0 is
// none and a negative one is refused.
bool HandlerUsable(i32 off, u32 size) { return off <= 0 || static_cast<u32>(off) < size; }
// Negative offsets are refused because the commit turns any nonzero jump or exit into a pointer,
// and a negative one would land before the code. For a size of 100, the values 0 and 99 pass,
// while 100 and -1 fail.
bool TargetUsable(i32 off, u32 size) { return off == 0 || (off > 0 && static_cast<u32>(off) < size); }

bool CheckHeader(TCheckedSave* s, std::string* why) {
  const u8* h = s->bytes.data();
  // The length is tested first, so the field reads that follow stay inside the header.
  if (s->bytes.size() < kSaveHeaderBytes || std::memcmp(h, kSignature, kSaveSignatureBytes) != 0)
    return Fail(why, "signature");
  if (!FieldTerminated(h + kSaveTitleOffset, kSaveTitleBytes)) return Fail(why, "title");
  s->frame_index = GetI32(h + kSaveFrameIndexOffset);
  if (s->frame_index < 0 || s->frame_index >= kMaxFrames) return Fail(why, "frame index");
  s->thumb_w = GetI32(h + kSaveThumbWidthOffset);
  s->thumb_h = GetI32(h + kSaveThumbHeightOffset);
  const bool no_thumb = s->thumb_w == 0 && s->thumb_h == 0;
  // Either both sides are 0, meaning no thumbnail, or both lie in 1..kMaxThumbnailSide. A size
  // such as 0 by 90 is refused. The upper limit also bounds the product used for frames_at.
  if (!no_thumb && (s->thumb_w < 1 || s->thumb_h < 1 || s->thumb_w > kMaxThumbnailSide || s->thumb_h > kMaxThumbnailSide))
    return Fail(why, "thumbnail size");
  u64 records = 0;
  for (int t = 0; t < 3; ++t) {
    s->counts[t] = GetI32(h + kSaveGlobalCountOffset + 4 * static_cast<size_t>(t));
    if (s->counts[t] < 0) return Fail(why, "negative count");
    records += static_cast<u64>(s->counts[t]);
  }
  const i32 blob = GetI32(h + kSaveBlobSizeOffset);
  if (blob < 0) return Fail(why, "negative blob size");
  s->thumb_at = kSaveHeaderBytes;
  s->frames_at = s->thumb_at + static_cast<size_t>(s->thumb_w) * static_cast<size_t>(s->thumb_h) * 3;
  s->records_at = s->frames_at + static_cast<size_t>(s->frame_index + 1) * kSavedFrameBytes;
  // Summed in 64 bits, because three counts near the 32-bit maximum would overflow an i32. Nothing
  // behind the header has been read yet; the exact size match on the next line proves that all
  // sections fit and that no bytes are left over.
  const u64 blob_at = s->records_at + records * kValueRecordBytes;
  if (blob_at + static_cast<u64>(blob) != s->bytes.size()) return Fail(why, "file size");
  s->blob_at = static_cast<size_t>(blob_at);
  // The audio block's ten names, the message-window flag and the message log.
  if (!FieldTerminated(h + kSaveAudioMusicFile, kSaveMusicNameBytes) ||
      !FieldTerminated(h + kSaveAudioMusicLoopFile, kSaveMusicNameBytes))
    return Fail(why, "music name");
  for (size_t i = 0; i < 8; ++i)
    if (!FieldTerminated(h + kSaveAudioSoundFiles + i * kSaveSoundNameBytes, kSaveSoundNameBytes))
      return Fail(why, "sound name");
  const i32 window = GetI32(h + kSaveMessageWindowOffset);
  if (window != 0 && window != 1) return Fail(why, "message-window flag");
  if (!MessageLogParses(h + kSaveMessageLogOffset, kMessageLogBytes)) return Fail(why, "message log");
  return true;
}

bool CheckFrames(TCheckedSave* s, std::string* why) {
  std::unordered_map<std::string, ObjectCode> codes;
  const i32 n_stack = s->counts[2];
  i32 floor = 1;  // a frame's base is at least the top of the frame below
  for (i32 i = 0; i <= s->frame_index; ++i) {
    const TSavedFrame f = DecodeSavedFrame(s->bytes.data() + s->frames_at + static_cast<size_t>(i) * kSavedFrameBytes);
    if (!ObjectNameUsable(f.name)) return Fail(why, "object name");
    auto it = codes.find(f.name);
    if (it == codes.end()) {
      ObjectCode c;
      if (!FindObjectCode(f.name, &c)) return Fail(why, "object missing");
      // Moving the vector keeps its buffer, so the `code` pointer inside stays valid in the map.
      // Frames that share an object reuse this entry and the file is parsed once.
      it = codes.emplace(f.name, std::move(c)).first;
    }
    const ObjectCode& code = it->second;
    if (f.ip < 0 || static_cast<u32>(f.ip) >= code.size) return Fail(why, "instruction offset");
    if (!HandlerUsable(f.decide, code.size) || !HandlerUsable(f.cancel, code.size) ||
        !HandlerUsable(f.extra, code.size) || !TargetUsable(f.jump, code.size) || !TargetUsable(f.exit, code.size))
      return Fail(why, "handler offset");
    // Frames must stack upwards without overlapping. If frame 0 has base 1 and top 4, frame 1
    // needs a base of at least 4, and with 6 saved values its top may not pass 6.
    if (f.base < floor || f.top < f.base || f.top > n_stack) return Fail(why, "frame base and top");
    floor = f.top;
    // Only the top frame is where execution resumes. Its top must use up the saved stack exactly,
    // and the values above its base limit the argument count: base 4 and top 6 allow a save_point
    // with at most 2 arguments.
    if (i == s->frame_index) {
      if (f.top != n_stack) return Fail(why, "stack count");
      if (!IsSavePointInstruction(code.code, code.size, f.ip, f.top - f.base)) return Fail(why, "resume point");
    }
    // Both lists grow together, so code_sizes[i] belongs to frames[i] when the commit compares
    // sizes.
    s->frames.push_back(f);
    s->code_sizes.push_back(code.size);
  }
  return true;
}

bool CheckValues(TCheckedSave* s, std::string* why) {
  // The reader is given a pointer into `bytes`, so that vector must not be changed from here on.
  // It stays in the image because the commit builds the values with the same reader.
  s->reader = std::make_unique<TBlobReader>(s->bytes.data() + s->blob_at, s->bytes.size() - s->blob_at);
  for (int t = 0; t < 3; ++t)
    for (i32 i = 0; i < s->counts[t]; ++i)
      if (!s->reader->CheckRecord(s->Record(t, i), why)) return false;
  return true;
}

}  // namespace

// Takes over the bytes and returns the image only when all three checks pass; otherwise null, with
// the reason in `why`.
TCheckedSavePtr CheckSaveImage(std::vector<u8> bytes, std::string* why) {
  TCheckedSavePtr s(new TCheckedSave);
  s->bytes = std::move(bytes);
  if (!CheckHeader(s.get(), why) || !CheckFrames(s.get(), why) || !CheckValues(s.get(), why)) return nullptr;
  return s;
}

TLoadCheck PrepareLoad(const std::string& engine_path) {
  std::vector<u8> bytes;
  const std::string host = SaveHostPath(engine_path);
  if (host.empty() || !ReadHostFileBytes(host, kMaxSaveFileBytes, &bytes)) {
    // A file that is there but cannot be read whole is refused, not missing.
    std::FILE* f = host.empty() ? nullptr : std::fopen(host.c_str(), "rb");
    if (f) std::fclose(f);
    return f ? TLoadCheck::kRefused : TLoadCheck::kMissing;
  }
  std::string why;
  TCheckedSavePtr s = CheckSaveImage(std::move(bytes), &why);
  if (!s) {
    std::fprintf(stderr, "quenor: save file %s refused: %s\n", host.c_str(), why.c_str());
    return TLoadCheck::kRefused;
  }
  // Both are set only after the checks pass, so at this point load_path names the file g_prepared
  // came from.
  g_prepared = std::move(s);
  SaveState().load_path = engine_path;
  return TLoadCheck::kReady;
}

const std::string& GetLoadPath() { return SaveState().load_path; }

// Every return of false comes before the header copy, so a failed commit leaves the snapshot
// header, thumbnail, variables, stack and frames as they were. New checks belong above that copy.
bool CommitCheckedSave(TCheckedSave& s) {
  TSaveState& st = SaveState();
  TScriptThread* main = FindThread(0);
  if (!main) return false;
  // The objects as they are loaded now must be the code that was checked.
  std::vector<TScriptObject*> objects;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    TScriptObject* o = FetchObject(s.frames[i].name);
    if (!o || !o->code || o->code_size != s.code_sizes[i]) return false;
    objects.push_back(o);
  }
  // There is at least one frame, since the header check refuses a negative frame index.
  const TSavedFrame& top = s.frames.back();
  if (!IsSavePointInstruction(objects.back()->code, objects.back()->code_size, top.ip, top.top - top.base)) return false;

  // The whole header is kept, not only the counts: the message log below, SavedMessageWindowFlag
  // and RestoreSavedAudio all read from this copy.
  std::memcpy(st.header, s.bytes.data(), kSaveHeaderBytes);
  if (s.thumb_w > 0) {
    TThumbnail& t = CapturedThumbnail();
    t.width = s.thumb_w;
    t.height = s.thumb_h;
    t.bgr.assign(s.bytes.begin() + static_cast<std::ptrdiff_t>(s.thumb_at),
                 s.bytes.begin() + static_cast<std::ptrdiff_t>(s.frames_at));
  }
  // The main thread's variables and stack, sized from the save.
  FreeVariableTable(&main->vars);
  InitVariableTable(&main->vars, s.counts[1] + kInitialVariableCapacity);
  // The values are released one by one before the block goes, as std::free knows nothing of what
  // they hold.
  for (i32 i = 0; i < main->stack_capacity; ++i) ReleaseValue(&main->stack[i]);
  std::free(main->stack);
  // top.top equals the saved stack count, as CheckFrames proved, so every stack record built below
  // has a slot and spare room remains above.
  main->stack_capacity = top.top + kInitialVariableCapacity;
  main->stack = static_cast<TValue*>(VmAllocZeroed(static_cast<size_t>(main->stack_capacity), sizeof(TValue)));
  TVariableTable* globals = GetGlobalTable();
  // The present table is kept while the saved count stays more than 8 below its capacity. With a
  // capacity of 100, 91 globals reuse it and 92 get a new one.
  if (!globals->slots || s.counts[0] >= globals->capacity - 8) {
    FreeVariableTable(globals);
    InitVariableTable(globals, s.counts[0] + kInitialVariableCapacity);
  }
  for (i32 i = 0; i < s.counts[0]; ++i) s.reader->Build(&globals->slots[i], s.Record(0, i), kKindGlobal);
  globals->count = s.counts[0];
  for (i32 i = 0; i < s.counts[1]; ++i) s.reader->Build(&main->vars.slots[i], s.Record(1, i), kKindThread);
  main->vars.count = s.counts[1];
  for (i32 i = 0; i < s.counts[2]; ++i) s.reader->Build(&main->stack[i], s.Record(2, i), kKindLocal);

  // The frames, bottom first.
  std::memset(main->frames, 0, sizeof main->frames);
  main->frame_index = s.frame_index;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const TSavedFrame& f = s.frames[i];
    // Saved positions are offsets, because the code may sit at another address in this run; they
    // are rebased on the object just fetched.
    const u8* code = objects[i]->code;
    TCallFrame& c = main->frames[i];
    c.ip = code + f.ip;
    c.base = f.base;
    c.top = f.top;
    c.discard = f.discard;
    c.line = f.line;
    // These three test for > 0, since HandlerUsable lets negative values through as "none". The
    // two targets after them can test for nonzero, as negatives were refused.
    c.decide_handler = f.decide > 0 ? code + f.decide : nullptr;
    c.cancel_handler = f.cancel > 0 ? code + f.cancel : nullptr;
    c.extra_handler = f.extra > 0 ? code + f.extra : nullptr;
    c.jump_target = f.jump != 0 ? code + f.jump : nullptr;
    c.exit_handler = f.exit != 0 ? code + f.exit : nullptr;
  }
  MarkLineRead();
  st.saving_enabled = 1;
  st.save_points_enabled = 1;
  RestoreMessageLogBytes(st.header + kSaveMessageLogOffset, kMessageLogBytes);
  SelectThread(main);
  SyncMenuState();
  return true;
}

bool ReadSaveFile() {
  // Moving empties g_prepared, so a prepared image is used for one load only.
  TCheckedSavePtr s = std::move(g_prepared);
  if (!s && PrepareLoad(SaveState().load_path) == TLoadCheck::kReady) s = std::move(g_prepared);
  TSaveState& st = SaveState();
  bool ok = false;
  if (s) ok = CommitCheckedSave(*s);
  // In every case the snapshot holds no values now (the save point runs again at once).
  ReleaseSnapshotTable(&st.globals);
  ReleaseSnapshotTable(&st.thread_vars);
  ReleaseSnapshotTable(&st.stack);
  // The header just loaded still carries the file's counts. They are zeroed to agree with the
  // emptied tables.
  for (size_t at : {kSaveGlobalCountOffset, kSaveThreadCountOffset, kSaveStackCountOffset}) PutI32(st.header + at, 0);
  return ok;
}

void ResetSavesForTests() {
  g_prepared.reset();
  TSaveState& st = SaveState();
  // The values are released while the tables still hold them; the assignment below drops the
  // vectors.
  ReleaseSnapshotTable(&st.globals);
  ReleaseSnapshotTable(&st.thread_vars);
  ReleaseSnapshotTable(&st.stack);
  st = TSaveState{};
  FreeThumbnail();
  ClearSeenNames();
}

// Anything but 1 reads as 0, including the zeroed header before a first load.
i32 SavedMessageWindowFlag() { return GetI32(SaveState().header + kSaveMessageWindowOffset) == 1 ? 1 : 0; }

void RestoreSavedAudio() { RestoreAudioState(SaveState().header, kSaveHeaderBytes); }

}  // namespace quenor
