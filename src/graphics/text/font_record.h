// Text styles: the font record and its template, each script thread's font stack, the render
// mode and raster factor, the one shared font that measuring and drawing select, and the font
// files loaded for the rest of the run.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "platform/types.h"

namespace quenor {

class FontFace;
struct TScriptThread;

constexpr size_t kFaceNameBytes = 32;  // face names hold at most 31 bytes and the NUL
constexpr TColor kNoShadow = 0xFFFFFFFFu;

// The text style and console record. The message console is one more record of this kind.
struct TFontRecord {
  char face[kFaceNameBytes];
  i32 proportional;  // used only for faces of the game's own font list
  i32 mincho;        // 1 when the face name contains "明朝" (drawn thicker)
  i32 size;          // character height in pixels
  i32 width;         // half-width character cell in pixels
  i32 line_pitch;
  TColor color;
  TColor shadow;     // style in bits 24-30 and colour; kNoShadow (-1) none
  i32 no_wait;       // message console only
  i32 speed;         // message console only; -1 none
  TPage* page;       // output page; null once that page is released
  i32 cursor_x, cursor_y;  // top left of the next character
  i32 console_x, console_y, console_w, console_h;
  i32 indent;
  i32 cache_match;   // the open font cache holds this face and size at the current factor
  TFontRecord* next;  // next record down the stack
};

// The template every new record copies: "ＭＳ ゴシック", 20 / 10 / 25, white, no shadow, console
// 0, 0, 640 x 480, no page.
const TFontRecord& FontRecordTemplate();
// A copy of the template whose page is the front page.
TFontRecord NewFontRecord();
// Sets the face (cut to 31 bytes, never inside a character) and the mincho flag.
void SetFontRecordFace(TFontRecord& record, const char* face);

// The current thread's stack. Push adds a new default record on top (null when memory is
// short); pop frees the top record and does nothing on an empty stack; the top is pushed first
// when the stack is empty (null only without a thread or without memory).
TFontRecord* PushFontRecord(TScriptThread* thread);
void PopFontRecord(TScriptThread* thread);
TFontRecord* TopFontRecord(TScriptThread* thread);
TFontRecord* PeekFontRecord(TScriptThread* thread);  // the top without pushing, or null
// Frees a thread's whole stack (the thread reset does this).
void FreeFontStack(TScriptThread* thread);
// Records that point at a released page lose that page (every thread's stack). Other owners
// of records (the message console) call this for theirs with ForgetPageInRecord.
void ForgetPageInRecord(TFontRecord& record, const TPage* page);
// Installs the thread-reset and page-release hooks (once; later calls do nothing).
void InstallFontRecordHooks();

// Render mode: 0 gives factor 1; 2 gives 1 while skipping and 4 otherwise; others 4.
void SetFontRenderMode(i32 mode);
i32 GetFontRenderMode();
i32 GetRasterFactor();

// Makes the shared font match the record at factor k (face, k x size, and k x width plus k / 2
// for an odd size); the font is opened again only when one of those changed. The record's
// cache-match flag is computed from the open font cache and k, stored, and returned.
i32 SelectTextFont(TFontRecord& record, i32 k);
// The font selected last (null before the first selection or when its size cannot be drawn:
// a target height outside 1..kMaxTextCell or a width outside 0..kMaxTextCell).
FontFace* SharedTextFont();
constexpr i32 kMaxTextCell = 4096;

// Font files loaded by scripts: remembered (host paths, newest first) and made usable by name.
void RememberFontFile(const std::string& host_path);
const std::vector<std::string>& LoadedFontFiles();
// Removes every loaded font file and forgets the list (the orderly release).
void RemoveFont();

// For tests: the render mode back to 0, the shared font dropped, the loaded list emptied.
void ResetFontStateForTests();

}  // namespace quenor
