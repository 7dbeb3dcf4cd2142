// Read-mark records in memory: the list, linking at object load, marking lines, read-objects.
#include "vm/read_marks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/vm_memory.h"

namespace quenor {
namespace {
// Holds the read-mark records in a doubly linked list with the newest at the head, and the
// read-objects text beside it. LinkReadMarks finds or makes a script object's record by name and
// line count, and MarkReadLine then sets bits in its bitmap. Records own their bitmaps, and
// freeing one first clears the pointers that objects and active frames hold to it.
TReadMarkRecord* g_head = nullptr;
std::string g_read_objects;

void Unlink(TReadMarkRecord* r) {
  // No predecessor means r is the head, so the head itself moves on.
  if (r->prev) r->prev->next = r->next; else g_head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}
}  // namespace

TReadMarkRecord* GetReadMarkList() { return g_head; }

TReadMarkRecord* AddReadMarkRecord(const char* name, u32 line_count, u32 bitmap_size) {
  // The line limit also stops wrap-around: 0xFFFFFFFF lines would compute to a bitmap of just 16
  // bytes and pass the size test.
  if (line_count > (1u << 24) || bitmap_size != ReadMarkBitmapSize(line_count)) return nullptr;
  auto* r = static_cast<TReadMarkRecord*>(VmAllocZeroed(1, sizeof(TReadMarkRecord)));
  SjisCopy(r->name, sizeof(r->name), name ? name : "");
  r->line_count = line_count;
  r->bitmap_size = bitmap_size;
  r->bitmap = static_cast<u8*>(VmAllocZeroed(bitmap_size, 1));
  r->next = g_head;
  if (g_head) g_head->prev = r;
  g_head = r;
  return r;
}

void FreeReadMarkRecord(TReadMarkRecord* r) {
  if (!r) return;
  // Objects and frames that hold the record forget it first (a frame looks it up again at its
  // next line).
  for (TScriptObject* o = GetObjectList(); o; o = o->next)
    if (o->read_marks == r) o->read_marks = nullptr;
  for (TScriptThread* t = GetThreadList(); t; t = t->next)
    for (i32 i = 0; i <= t->frame_index; ++i)
      if (t->frames[i].read_marks == r) {
        t->frames[i].read_marks = nullptr;
        t->frames[i].read_mark_lookup = TReadMarkLookup::kNotYet;
      }
  Unlink(r);
  std::free(r->bitmap);
  std::free(r);
}

// Ends because each call unlinks the head and so advances it.
void FreeAllReadMarks() {
  while (g_head) FreeReadMarkRecord(g_head);
}

TReadMarkRecord* FindReadMarkRecord(const char* name) {
  for (TReadMarkRecord* r = g_head; r; r = r->next)
    if (SjisCompareNoCase(r->name, name ? name : "") == 0) return r;
  return nullptr;
}

TReadMarkRecord* LinkReadMarks(const char* object_name, u32 line_count) {
  TReadMarkRecord* r = FindReadMarkRecord(object_name);
  if (r) {
    // Bits are indexed by line number, so marks survive only while the line count is unchanged;
    // otherwise the object starts unread.
    if (line_count != 0 && r->line_count == line_count && r->bitmap_size == ReadMarkBitmapSize(line_count)) return r;
    FreeReadMarkRecord(r);
  }
  if (line_count == 0) return nullptr;
  return AddReadMarkRecord(object_name, line_count, ReadMarkBitmapSize(line_count));
}

bool MarkReadLine(TReadMarkRecord* r, u32 line) {
  if (!r || line / 8 >= r->bitmap_size) return false;
  u8 bit = static_cast<u8>(1u << (line % 8));
  bool was = (r->bitmap[line / 8] & bit) != 0;
  r->bitmap[line / 8] |= bit;
  return was;
}

void SetReadObjectsText(const char* text) { g_read_objects = text ? text : ""; }
// The pointer is good only until the next SetReadObjectsText.
const char* GetReadObjectsText() { return g_read_objects.c_str(); }

}  // namespace quenor
