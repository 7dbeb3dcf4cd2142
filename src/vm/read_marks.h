// Read marks in memory: one bitmap of seen lines per script object, linked to objects at load
// and set by the line opcode of the main thread.
#pragma once
#include "platform/types.h"

namespace quenor {

struct TReadMarkRecord {
  char name[128];   // object name as in TScriptObject (upper case, ".QNO"), NUL-padded
  u32 bitmap_size;  // (line_count + 7) / 8 + 16
  u32 line_count;
  u8* bitmap;
  TReadMarkRecord* next;
  TReadMarkRecord* prev;
};

inline u32 ReadMarkBitmapSize(u32 lines) { return (lines + 7) / 8 + 16; }

// The list, newest first.
TReadMarkRecord* GetReadMarkList();
// Makes a record (zero bitmap of `bitmap_size` bytes) and links it at the head. The loader of the
// read-mark file uses this; it returns null when bitmap_size is not the size `line_count` needs.
TReadMarkRecord* AddReadMarkRecord(const char* name, u32 line_count, u32 bitmap_size);
// Unlinks and frees one record.
void FreeReadMarkRecord(TReadMarkRecord* r);
// Frees every record.
void FreeAllReadMarks();
// First record whose name matches (case-insensitive, CP932-aware), or null.
TReadMarkRecord* FindReadMarkRecord(const char* name);
// Linking at load: keeps a record with the same line count, replaces one with another count,
// makes a new one, or none for an object without lines. Returns the object's record or null.
TReadMarkRecord* LinkReadMarks(const char* object_name, u32 line_count);

// Marks a line: returns whether it had been read before, and sets its bit. Lines whose bit lies
// beyond the bitmap change nothing and read as unread.
bool MarkReadLine(TReadMarkRecord* r, u32 line);

// The read-objects text (set_read_objects): the line opcode counts every line of an object whose
// name occurs in it as read (a byte substring test). Empty clears it.
void SetReadObjectsText(const char* text);
const char* GetReadObjectsText();


}  // namespace quenor
