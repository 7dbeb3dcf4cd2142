// Fuzzes the script-object parser and loader: parse, load into the object list, look up every
// function, release.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vm/object.h"
#include "vm/read_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quenor;
  std::string error;
  TScriptObject* o = LoadObjectFromMemory("fuzz", data, size, 0, &error);
  if (o) {
    for (u32 i = 0; i < o->function_count; ++i) {
      const u8* p = LookupScriptFunction(o->functions[i].key, nullptr);
      if (!p || p < o->code || p >= o->code + o->code_size) __builtin_trap();
    }
  }
  ReleaseQuenor();
  FreeAllReadMarks();
  return 0;
}
