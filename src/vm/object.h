// Compiled script objects: the file layout, parsing and validation, the object list with
// reloads, the scrambling key, function lookup and the object call and goto system calls.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace quenor {

struct TReadMarkRecord;

constexpr char kObjectSignaturePlain[] = "QuenorObjV1.000";
constexpr char kObjectSignatureScrambled[] = "QuenorObjX1.000";
constexpr size_t kObjectHeaderSize = 28;

// The fixed part of a ".qno" file (read field by field).
struct TObjectFileHeader {
  char signature[16];
  i32 entry_offset;  // -1 none
  u32 line_count;
  u32 function_count;
};

struct TFunctionEntry {
  u32 key;
  u32 offset;
};

struct TScriptObject {
  char name[128];  // file name part + ".QNO", upper-cased
  u64 file_stamp;  // 100 ns units; 0 for archive entries
  u32 name_key;
  u32 function_count;
  u32 code_size;
  i32 entry_offset;
  u32 line_count;
  TReadMarkRecord* read_marks;
  TFunctionEntry* functions;
  u8* code;
  TScriptObject* next;
  u32 generation;  // increases at each reload; call caches carry it
  u8* fast;        // per code byte, how the fast loop runs an instruction there (vm/fast_table.h)
};

// A parsed, validated object image.
struct TParsedObject {
  bool scrambled = false;
  i32 entry_offset = -1;
  u32 line_count = 0;
  std::vector<TFunctionEntry> functions;
  std::vector<u8> code;  // unscrambled
};

// Parses and validates an object from a byte buffer: signature, counts against the size, entry
// and function offsets inside the code (entry -1 allowed). Unscrambles scrambled code.
// On failure returns false with a short reason in `error`.
bool ParseScriptObject(const u8* data, size_t size, TParsedObject* out, std::string* error);

// The 1,024-byte scrambling key stream (256 u32 words in memory order). It is derived from a
// setting text: the env key QNOSCRAMBLEKEY, else our default text. The rule: x = CRC-32 of the
// text; 256 times x = x * 1664525 + 1013904223 and the word x ^ (x >> 15), little-endian.
// GetScrambleKey builds it once, at first use; qasm builds the same stream with BuildScrambleKey.
constexpr char kScrambleKeySetting[] = "QNOSCRAMBLEKEY";
constexpr char kDefaultScrambleKeyText[] = "quenor object code stream 1";
void BuildScrambleKey(const char* setting_text, u8 out[1024]);
const u8* GetScrambleKey();
// XORs code byte i with key[i % 1024]; its own inverse.
void UnscrambleScriptObject(u8* code, size_t size);

// Name normalisation: file-name part (after the last "\" or "/" that is not a trail byte),
// extension dropped, ".QNO" appended, upper-cased (trail bytes untouched). False when longer
// than 127 bytes.
bool NormalizeObjectName(const char* name, std::string* out);

// Loads, or reloads when the file time changed. Failures show the retry box; Cancel ends the
// process. Returns null only when the retry box is answered without ending (tests).
TScriptObject* FetchObject(const char* name);
// Adds an object from memory under `name` (tests, fuzzing, tools); replaces one of that name.
TScriptObject* LoadObjectFromMemory(const char* name, const u8* data, size_t size, u64 stamp, std::string* error);
TScriptObject* GetObjectList();
TScriptObject* FindObjectByName(const char* normalized_name);
TScriptObject* FindObjectByCode(const u8* address);  // current and superseded code
TScriptObject* GetCurrentObject();
// Code block that contains `address` (current or superseded code): [begin, end). False if none.
bool FindCodeRange(const u8* address, const u8** begin, const u8** end);
// Frees every object with its code, including superseded code (read marks stay).
void ReleaseQuenor();

// Function lookup: the object holding the current IP first, then every object newest first.
// A missing key switches to the verbose error mode and reports until Cancel. Null only when the
// report returns without a match (then the caller's frame returns at once).
const u8* FindScriptFunction(u32 key);
// Same search without any report; null when missing.
const u8* LookupScriptFunction(u32 key, const u8* current_ip);
// Entry address of an object, or null (reported) when it has none.
const u8* ObjectEntry(TScriptObject* obj);

void RestartThreadAtObject(const char* name);
// Reads the s16 word at the current IP and advances by 2.
i16 FetchCodeWord();

// Call-cache table: 1-based indices into resolved targets carrying the object generation.
// Returns the target for `cache` when it is still valid for `key`, else null.
struct TCallCacheEntry {
  TScriptObject* obj;
  u32 key;
  u32 offset;
  u32 generation;
  u32 unused;  // 24 bytes of fields padded to 32, a power of two
};
namespace vm_detail {
extern std::vector<TCallCacheEntry> g_call_cache;
// Increases whenever code is installed, superseded or freed (the fast loop's cached ranges).
extern u32 g_code_epoch;
}  // namespace vm_detail
inline const u8* ResolveCallCache(u32 cache, u32 key) {
  const std::vector<TCallCacheEntry>& c = vm_detail::g_call_cache;
  // 1-based: cache 0 (never resolved) wraps to an index past the end.
  const size_t i = static_cast<size_t>(cache) - 1;
  if (i >= c.size()) return nullptr;
  const TCallCacheEntry& e = c.data()[i];
  if (e.key != key || e.obj->generation != e.generation || !e.obj->code) return nullptr;
  return e.obj->code + e.offset;
}
u32 AddCallCacheEntry(u32 key, const u8* target);
// The current (not superseded) code block holding `address`, with its fast table.
TScriptObject* FindLiveObjectByCode(const u8* address);

// Object system calls (the dispatcher passes the argument count and the drop flag).
i32 SysObjectCall(i32 argc, bool drop);
i32 SysObjectCallFunc(i32 argc, bool drop);
i32 SysObjectCallFuncname(i32 argc, bool drop);
i32 SysObjectGoto(i32 argc, bool drop);
i32 SysFuncGoto(i32 argc, bool drop);

// Compile-on-demand hook called before an object call or goto fetches the object (the compile
// subsystem installs it; default none).
using LoadObjectHook = void (*)(const char* name);
void SetLoadObjectHook(LoadObjectHook hook);
void CallLoadObjectHook(const char* name);

}  // namespace quenor
