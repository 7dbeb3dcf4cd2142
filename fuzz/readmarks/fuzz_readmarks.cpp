// Feeds arbitrary bytes to the read-mark file loader and checks every linked record's sizes.
#include <cstdlib>
#include <cstring>

#include "vm/read_mark_file.h"
#include "vm/read_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  using namespace quenor;
  LoadReadMarksFromBytes(data, size);
  for (TReadMarkRecord* r = GetReadMarkList(); r; r = r->next) {
    if (r->bitmap_size != ReadMarkBitmapSize(r->line_count)) std::abort();
    if (std::memchr(r->name, 0, sizeof r->name) == nullptr) std::abort();
  }
  SerializeReadMarks();
  FreeAllReadMarks();
  return 0;
}
