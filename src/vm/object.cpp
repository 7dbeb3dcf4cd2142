// Script objects: parsing and validation, the scrambling key, names, the object list with
// reloads that keep superseded code alive, function lookup and the call cache table.
#include "vm/object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "files/archive.h"
#include "files/crc.h"
#include "files/env.h"
#include "platform/exit.h"
#include "platform/format.h"
#include "platform/sjis.h"
#include "vm/fast_table.h"
#include "vm/host.h"
#include "vm/interp_internal.h"
#include "vm/read_marks.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace vm_detail {
// Call targets numbered from 1 for their users: AddCallCacheEntry returns the position plus one
// and keeps 0 for "no entry". It only appends, so an index keeps its meaning until ReleaseQuenor
// clears the table.
std::vector<TCallCacheEntry> g_call_cache;
// Goes up whenever a code block is dropped or installed, so a reload raises it twice. Anything
// worked out from code addresses can be checked against it.
u32 g_code_epoch = 0;
}  // namespace vm_detail
namespace {
// Superseded code blocks of reloaded objects, kept until ReleaseQuenor because frames, hooks and
// restart entries may still point into them.
struct RetiredCode {
  // Stays valid as long as the entry does: object records are freed only in ReleaseQuenor, which
  // empties this list too.
  TScriptObject* owner;
  u8* code;
  u32 size;
};

// Head of the linked list, newest object first. A reload reuses the record, so the object keeps
// its place and its address.
TScriptObject* g_objects = nullptr;
std::vector<RetiredCode> g_retired;

std::vector<TCallCacheEntry>& g_cache = vm_detail::g_call_cache;
// Finds the 1-based index in g_cache for a function key and target address, so that a repeated
// request can share one entry.
std::map<std::pair<u32, const u8*>, u32> g_cache_index;

LoadObjectHook g_load_hook = nullptr;

// Reads a little-endian word byte by byte, so neither alignment nor the host's byte order matters:
// 01 02 00 00 gives 0x0201.
u32 RdU32(const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[3]) << 24; }

// The key is built on first use and then kept; a later change of the setting has no effect in the
// running process.
bool g_key_built = false;
u8 g_key[1024];

// Longest line count an object may declare (its read-mark bitmap is allocated from it).
constexpr u32 kMaxObjectLines = 1u << 24;

// The first entry wins when a key occurs twice. An object without code has function_count 0, so
// its null table is never read.
const u8* SearchObject(const TScriptObject* o, u32 key) {
  for (u32 i = 0; i < o->function_count; ++i)
    if (o->functions[i].key == key) return o->code + o->functions[i].offset;
  return nullptr;
}

// The range is half-open: the address just past the last code byte is outside. Integers are
// compared because ordering pointers into unrelated blocks is not defined by the language.
bool InBlock(const u8* p, const u8* code, u32 size) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(code);
  return code && a >= b && a < b + size;
}

// With retire set, the block passes to g_retired and ReleaseQuenor frees it later; otherwise it is
// freed here. The function table goes either way, so superseded code can still run but is no
// longer searched for functions.
void FreeObjectCode(TScriptObject* o, bool retire) {
  if (retire && o->code) g_retired.push_back({o, o->code, o->code_size});
  else std::free(o->code);
  // Superseded code runs through the checked handlers only.
  std::free(o->fast);
  o->fast = nullptr;
  ++vm_detail::g_code_epoch;
  std::free(o->functions);
  o->code = nullptr;
  o->functions = nullptr;
  o->function_count = 0;
  o->code_size = 0;
}

// Overwrites the code and table pointers without freeing them, so a reload must call
// FreeObjectCode first.
void InstallParsed(TScriptObject* o, TParsedObject& p) {
  o->entry_offset = p.entry_offset;
  o->line_count = p.line_count;
  o->function_count = static_cast<u32>(p.functions.size());
  // The extra entry keeps the allocation size above zero for an object without functions.
  o->functions = static_cast<TFunctionEntry*>(VmAlloc(sizeof(TFunctionEntry) * (p.functions.size() + 1)));
  if (!p.functions.empty()) std::memcpy(o->functions, p.functions.data(), sizeof(TFunctionEntry) * p.functions.size());
  o->code_size = static_cast<u32>(p.code.size());
  o->code = static_cast<u8*>(VmAlloc(p.code.size() + 8));
  if (!p.code.empty()) std::memcpy(o->code, p.code.data(), p.code.size());
  // Eight zero bytes follow the code but are not counted in code_size: a read running slightly
  // over the end stays in the allocation, while InBlock treats those addresses as outside.
  std::memset(o->code + p.code.size(), 0, 8);
  // Makes call cache entries of the previous code recognisable as stale; AddCallCacheEntry
  // compares this number.
  ++o->generation;
  BuildFastTable(o);
  ++vm_detail::g_code_epoch;
}

// The zeroed record starts with null code, table and link. The entry offset needs -1 for "none",
// because 0 is a valid offset.
TScriptObject* NewObjectRecord(const std::string& name) {
  auto* o = static_cast<TScriptObject*>(VmAllocZeroed(1, sizeof(TScriptObject)));
  SjisCopy(o->name, sizeof(o->name), name.c_str());
  // Taken from the stored copy, so the key agrees with the name even if the copy had to be cut.
  o->name_key = ComputeCrc32(o->name);
  o->entry_offset = -1;
  return o;
}

// Being at the head, a newly loaded object is searched before older ones when several define the
// same function key.
void LinkAtHead(TScriptObject* o) {
  o->next = g_objects;
  g_objects = o;
}

// Fails when the file cannot be opened or yields fewer bytes than its size. An empty file succeeds
// here and is refused later by ParseScriptObject as too short.
bool ReadWholeFile(const char* name, std::vector<u8>* out) {
  u32 size = GetFileSizeByName(name);
  FILE* f = Ffopen(name, "rb");
  if (!f) return false;
  out->resize(size);
  size_t got = size ? std::fread(out->data(), 1, size, f) : 0;
  std::fclose(f);
  return got == size;
}
}  // namespace

void BuildScrambleKey(const char* setting, u8 out[1024]) {
  // 256 words of a 32-bit LCG seeded with the CRC-32 of the setting text.
  u32 x = ComputeCrc32(setting ? setting : "");
  for (int i = 0; i < 256; ++i) {
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat with short periods, so higher bits are mixed into
    // them before the bytes are taken.
    u32 w = x ^ (x >> 15);
    // Stored low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
    out[i * 4 + 0] = static_cast<u8>(w);
    out[i * 4 + 1] = static_cast<u8>(w >> 8);
    out[i * 4 + 2] = static_cast<u8>(w >> 16);
    out[i * 4 + 3] = static_cast<u8>(w >> 24);
  }
}

const u8* GetScrambleKey() {
  if (!g_key_built) {
    std::string setting = GetEnvString(kScrambleKeySetting, kDefaultScrambleKeyText);
    BuildScrambleKey(setting.c_str(), g_key);
    g_key_built = true;
  }
  return g_key;
}

// XOR undoes itself, so a second pass would scramble the code again. The key repeats after 1024
// bytes (byte 1500 uses k[476]) and is aligned to the start of the code, so the block must be
// passed from its beginning.
void UnscrambleScriptObject(u8* code, size_t size) {
  const u8* k = GetScrambleKey();
  for (size_t i = 0; i < size; ++i) code[i] ^= k[i & 1023];
}

// Layout: 16 bytes of signature, entry offset at 16, line count at 20, function count at 24, the
// 8-byte table entries from 28, then the code size and the code. With 2 functions the table ends
// at 44 and the code starts at 48. On failure the output may be partly filled and must not be
// used.
bool ParseScriptObject(const u8* data, size_t size, TParsedObject* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // 32 bytes is the smallest object: the 28-byte header, no functions and the code size word.
  if (!data || size < 32) return fail("file too short");
  bool plain = std::memcmp(data, kObjectSignaturePlain, 16) == 0;
  bool scrambled = std::memcmp(data, kObjectSignatureScrambled, 16) == 0;
  if (!plain && !scrambled) return fail("bad signature");
  i32 entry = static_cast<i32>(RdU32(data + 16));
  u32 lines = RdU32(data + 20);
  u32 n = RdU32(data + 24);
  // Computed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass the
  // check below.
  u64 table_end = 28 + static_cast<u64>(n) * 8;
  if (table_end + 4 > size) return fail("function table beyond the file");
  u32 s = RdU32(data + table_end);
  if (table_end + 4 + s > size) return fail("code beyond the file");
  if (lines > kMaxObjectLines) return fail("line count too large");
  // -1 means no entry function. Otherwise two bytes must fit at the offset: in 10 bytes of code
  // the last accepted offset is 8.
  if (entry != -1 && (entry < 0 || static_cast<u64>(entry) + 2 > s)) return fail("entry offset outside the code");
  out->scrambled = scrambled;
  out->entry_offset = entry;
  out->line_count = lines;
  out->functions.clear();
  // The count has already been checked against the file size, so a corrupt header cannot ask for a
  // huge reservation here.
  out->functions.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    TFunctionEntry e{RdU32(data + 28 + 8 * i), RdU32(data + 32 + 8 * i)};
    if (static_cast<u64>(e.offset) + 2 > s) return fail("function offset outside the code");
    out->functions.push_back(e);
  }
  out->code.assign(data + table_end + 4, data + table_end + 4 + s);
  // Only the code is scrambled; the header and the function table are stored plain, which lets the
  // checks above run first.
  if (scrambled) UnscrambleScriptObject(out->code.data(), out->code.size());
  return true;
}

// Reduces a path to the upper-cased file name with the object extension: "data/intro.txt" becomes
// "INTRO.QNO". The result is written even when false is returned, cut to 127 bytes on a character
// boundary.
bool NormalizeObjectName(const char* name, std::string* out) {
  std::string_view s(name ? name : "");
  size_t cut = s.find('\0');
  if (cut != std::string_view::npos) s = s.substr(0, cut);
  // File-name part: after the last separator that is not a trail byte.
  size_t start = 0, dot = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    u8 c = static_cast<u8>(s[i]);
    // A trail byte can have the value of a backslash, so both bytes are stepped over together.
    if (IsSjisLeadByte(c) && i + 1 < s.size()) {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      start = i + 1;
      // A dot seen so far belongs to a folder name: "a.b/c" must give "C.QNO".
      dot = std::string_view::npos;
    } else if (c == '.') {
      dot = i;
    }
    ++i;
  }
  // Upper-cased with the engine's one folding rule (the same as the read-objects text and the
  // case-insensitive name lookups use); trail bytes are never touched.
  std::string base = SjisToUpper(std::string(s.substr(start, (dot == std::string_view::npos ? s.size() : dot) - start)) + ".qno");
  bool ok = base.size() <= 127;
  if (!ok) base.resize(SjisCutLength(base, 127));
  *out = base;
  return ok;
}

TScriptObject* GetObjectList() { return g_objects; }

TScriptObject* FindObjectByName(const char* normalized_name) {
  for (TScriptObject* o = g_objects; o; o = o->next)
    if (SjisCompareNoCase(o->name, normalized_name) == 0) return o;
  return nullptr;
}

// Parsing comes before any change, so bad data leaves an already loaded version untouched. On a
// reload the record is kept and only its contents change, so pointers to the object stay good.
TScriptObject* LoadObjectFromMemory(const char* name, const u8* data, size_t size, u64 stamp, std::string* error) {
  std::string norm;
  NormalizeObjectName(name, &norm);
  TParsedObject p;
  if (!ParseScriptObject(data, size, &p, error)) return nullptr;
  TScriptObject* o = FindObjectByName(norm.c_str());
  bool fresh = !o;
  if (fresh) o = NewObjectRecord(norm);
  else FreeObjectCode(o, true);
  InstallParsed(o, p);
  // Ranges remembered from before the install may describe the superseded block as the object's
  // code.
  InvalidateCodeRangeCache();
  o->file_stamp = stamp;
  if (fresh) LinkAtHead(o);
  // Renewed on a reload as well, because the new code may declare a different line count.
  o->read_marks = LinkReadMarks(o->name, o->line_count);
  return o;
}

TScriptObject* FetchObject(const char* name) {
  std::string norm;
  if (!NormalizeObjectName(name, &norm))
    ReportScriptError(SJ("ファイル名[%s]が長すぎます%d文字以内にしてください。"), name ? name : "", 127);
  TScriptObject* o = FindObjectByName(norm.c_str());
  // A loaded object is reused only while the file's write time equals the stamp it was loaded
  // with; a changed file is loaded again.
  if (o && o->code && o->file_stamp == GetFileWriteTime(norm.c_str())) return o;
  for (;;) {
    // The scenario sets are opened only when the file cannot be found without them. This is inside
    // the loop, so a retry tries them again.
    if (!FileExists(norm.c_str())) {
      OpenArchiveSet("scenario", 0);
      for (int i = 9; i >= 1; --i) {
        char set[16];
        std::snprintf(set, sizeof(set), "scenario%d", i);
        OpenArchiveSet(set, 0);
      }
    }
    std::string why = "not found";
    if (FileExists(norm.c_str())) {
      u64 stamp = GetFileWriteTime(norm.c_str());
      std::vector<u8> bytes;
      if (ReadWholeFile(norm.c_str(), &bytes)) {
        TScriptObject* loaded = LoadObjectFromMemory(norm.c_str(), bytes.data(), bytes.size(), stamp, &why);
        if (loaded) return loaded;
      } else {
        why = "short read";
      }
    }
    std::string text = FormatText(SJ("QuenorObj : ファイル [%s] の読み込みで失敗しました"), {name ? name : ""});
    int answer = GetVmHost()->ShowRetryBox(text.c_str());
    // Zero ends the process, a positive answer tries again, and a negative one gives up and
    // returns the version loaded earlier, or null if there was none.
    if (answer == 0) RunExitHandlersAndExit(-1);
    if (answer < 0) return o;
  }
}

// For an address in superseded code this returns the owner, whose current code is a different
// block; offsets must not be computed against it. FindCodeRange gives the bounds of the block that
// really holds the address.
TScriptObject* FindObjectByCode(const u8* address) {
  if (!address) return nullptr;
  for (TScriptObject* o = g_objects; o; o = o->next)
    if (InBlock(address, o->code, o->code_size)) return o;
  for (const RetiredCode& r : g_retired)
    if (InBlock(address, r.code, r.size)) return r.owner;
  return nullptr;
}

bool FindCodeRange(const u8* address, const u8** begin, const u8** end) {
  if (!address) return false;
  for (TScriptObject* o = g_objects; o; o = o->next)
    if (InBlock(address, o->code, o->code_size)) {
      *begin = o->code;
      *end = o->code + o->code_size;
      return true;
    }
  for (const RetiredCode& r : g_retired)
    if (InBlock(address, r.code, r.size)) {
      *begin = r.code;
      *end = r.code + r.size;
      return true;
    }
  return false;
}

TScriptObject* GetCurrentObject() { return CurrentFrame() ? FindObjectByCode(CurrentFrame()->ip) : nullptr; }

// The object that is running comes first, so its own function wins over one with the same key
// elsewhere; then the list is searched, newest first. Results point into current code, so a call
// made from superseded code lands in the new version.
const u8* LookupScriptFunction(u32 key, const u8* current_ip) {
  TScriptObject* cur = FindObjectByCode(current_ip);
  if (cur && cur->code) {
    // Code of the current object: superseded code searches the object's current table.
    if (const u8* p = SearchObject(cur, key)) return p;
  }
  for (TScriptObject* o = g_objects; o; o = o->next)
    if (const u8* p = SearchObject(o, key)) return p;
  return nullptr;
}

const u8* FindScriptFunction(u32 key) {
  const u8* ip = CurrentFrame() ? CurrentFrame()->ip : nullptr;
  if (const u8* p = LookupScriptFunction(key, ip)) return p;
  // Every Retry searches again and, while the function is still missing, shows the report again;
  // only Cancel, which ends the process, leaves.
  for (;;) {
    ForceScriptErrorMode(0);
    ReportScriptError(std::string(SJ("関数 [%08X] がメモリ上に発見できませんでした。")) + "\n" +
                          SJ("関数が存在する場合には、$load_libraryを忘れていませんか？") + "\n" +
                          SJ("グループ指定(@～～)は正しく行われていますか？"),
                      key);
    if (const u8* p = LookupScriptFunction(key, ip)) return p;
  }
}

// A missing object gives null silently; an object without an entry function is reported first.
const u8* ObjectEntry(TScriptObject* obj) {
  if (!obj || !obj->code) return nullptr;
  if (obj->entry_offset < 0) {
    ReportScriptError(SJ("[%s]実行関数が設定されていません。"), obj->name);
    return nullptr;
  }
  return obj->code + obj->entry_offset;
}

// The object is fetched even when there is no current thread. The instruction pointer is set after
// the reset and is null when the object has no usable entry.
void RestartThreadAtObject(const char* name) {
  TScriptObject* o = FetchObject(name);
  TScriptThread* t = CurrentThread();
  if (!t) return;
  ResetThread(t);
  ThreadFrame(t)->ip = ObjectEntry(o);
}

// Frees retired blocks too, so no frame, hook or restart entry may still point into script code.
// Call cache indices handed out earlier become invalid.
void ReleaseQuenor() {
  while (g_objects) {
    TScriptObject* o = g_objects;
    g_objects = o->next;
    FreeObjectCode(o, false);
    std::free(o);
  }
  for (const RetiredCode& r : g_retired) std::free(r.code);
  g_retired.clear();
  g_cache.clear();
  g_cache_index.clear();
  InvalidateCodeRangeCache();
}

// Unlike FindObjectByCode, gives null for superseded code.
TScriptObject* FindLiveObjectByCode(const u8* address) {
  if (!address) return nullptr;
  for (TScriptObject* o = g_objects; o; o = o->next)
    if (InBlock(address, o->code, o->code_size)) return o;
  return nullptr;
}

u32 AddCallCacheEntry(u32 key, const u8* target) {
  if (!target) return 0;
  for (TScriptObject* o = g_objects; o; o = o->next) {
    if (!InBlock(target, o->code, o->code_size)) continue;
    auto k = std::make_pair(key, target);
    auto it = g_cache_index.find(k);
    // An entry made for an earlier generation is not reused: a new one is appended and the map
    // moves to it, while the old index stays in place for its holders.
    if (it != g_cache_index.end() && g_cache[it->second - 1].generation == o->generation) return it->second;
    if (g_cache.size() >= 0x7FFFFFF0u) return 0;
    // The target is kept as an offset into the object's code, together with the generation for
    // which that offset holds.
    g_cache.push_back({o, key, static_cast<u32>(target - o->code), o->generation, 0});
    u32 idx = static_cast<u32>(g_cache.size());
    g_cache_index[k] = idx;
    return idx;
  }
  return 0;
}

// Passing null removes the hook, and CallLoadObjectHook then does nothing.
void SetLoadObjectHook(LoadObjectHook hook) { g_load_hook = hook; }
void CallLoadObjectHook(const char* name) {
  if (g_load_hook) g_load_hook(name);
}

}  // namespace quenor
