// What the page, pixel, view, transform and motion calls share: their arguments in script
// order (first argument on top, missing trailing ones defaulted), the pages and sprites they
// name, fixed report texts and the one result each call pushes.
#pragma once
#include <string>

#include "graphics/page.h"
#include "platform/sjis.h"
#include "vm/lib_args.h"
#include "vm/script_errors.h"
#include "vm/value.h"

namespace quenor::gfx {

// An int argument: the int payload (a float truncated, anything else 0); `def` when missing.
inline i32 Int(i32 argc, i32 k, i32 def = 0) { return lib::ArgInt(argc, k, def); }
// A float argument: the 32 bits of the payload taken as a float, whatever the value's type.
inline float Float(i32 argc, i32 k, float def = 0.0f) {
  return argc < k ? def : BitsToFloat(lib::Arg(k).payload.f_bits);
}
inline std::string Text(i32 argc, i32 k) { return lib::ArgText(argc, k); }
// The live page an argument names, or null.
inline TPage* Page(i32 argc, i32 k) { return argc < k ? nullptr : PageFromHandle(static_cast<u32>(Int(argc, k))); }

inline i32 Result(i32 value) { return lib::PushInt(value); }
inline i32 PageResult(TPage* page) { return Result(static_cast<i32>(ScriptHandleOfPage(page))); }

// Reports a fixed text of the engine's (UTF-8 in the source, CP932 when shown) as it stands:
// a '%' in it is no conversion.
inline void Report(const char* utf8) { ReportScriptError("%s", SJ(utf8)); }
// Reports a text with one %s (an image name, already CP932).
inline void ReportName(const char* utf8Format, const std::string& name) { ReportScriptError(SJ(utf8Format), name); }

// The first 256 elements of an int array argument whose last dimension holds at least 256,
// or null (the caller reports "配列の要素が不足しています。").
inline const TArrayElement* Table256(i32 argc, i32 k) {
  if (argc < k) return nullptr;
  const TValue& v = lib::Arg(k);
  if (v.type != kTypeIntArray || !v.payload.a || v.payload.a->dim2 < 256) return nullptr;
  return v.payload.a->elements;
}
// The table limited to 0..255 byte by byte.
inline void ByteTable(const TArrayElement* t, u8* out) {
  for (int i = 0; i < 256; ++i) out[i] = static_cast<u8>(t[i].i < 0 ? 0 : t[i].i > 255 ? 255 : t[i].i);
}

// Registers each (name, handler) with the kind its key has in the key table.
struct TCallEntry {
  const char* name;
  i32 (*handler)(i32 argc, bool drop);
};
void RegisterCallList(const TCallEntry* entries, size_t count);

}  // namespace quenor::gfx
