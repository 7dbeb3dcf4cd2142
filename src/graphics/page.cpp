// Page records, the page list, keep rules, handles and clipping.
#include "graphics/page.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/memory.h"
#include "graphics/image_env.h"
#include "platform/exit.h"
#include "platform/format.h"
#include "vm/handles.h"

namespace quenor {
namespace {
// Creates, tracks and frees pages, and clips rectangles to them. Each finished page is linked at
// the head of one global list, and the release functions all end in FreePage, which tells the
// hooks, unlinks the page and clears alpha references to it before freeing its memory. The keep
// flag and the borrow count decide whether an unforced release really frees. The list has no lock
// here, so its users must not change it from several threads at once.
TPage* g_head = nullptr;
TPageReleaseHook g_hooks[kMaxPageReleaseHooks] = {};
int g_hook_count = 0;

// Zeroed pixel memory on a 32-byte boundary, through the engine's allocator (which shows the
// out-of-memory box itself); *block receives what is to be freed.
u8* AllocPixels(size_t bytes, void** block) {
  // Rounds up to a multiple of 32 and adds 32 more, because aligning the start can skip up to 31
  // bytes. A request for 100 bytes allocates 160.
  const size_t rounded = (bytes + 31) / 32 * 32 + 32;
  void* p = AllocMemory(rounded);
  *block = p;
  if (!p) return nullptr;
  std::memset(p, 0, rounded);
  // Moves up to the next multiple of 32: address 1000 becomes 1024, and 1024 stays.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + 31) & ~static_cast<uintptr_t>(31);
  return reinterpret_cast<u8*>(at);
}

void Unlink(TPage* page) {
  if (page->prev) page->prev->next = page->next;
  else g_head = page->next;
  if (page->next) page->next->prev = page->prev;
  page->prev = page->next = nullptr;
}

void FreePage(TPage* page) {
  // Hooks run first, while the page is still linked and its fields can be read.
  for (int i = 0; i < g_hook_count; ++i) g_hooks[i](page);
  Unlink(page);
  // No live page may keep pointing at a freed alpha page.
  for (TPage* p = g_head; p; p = p->next) {
    if (p->alphaPage == page) {
      p->alphaPage = nullptr;
      p->ownsAlpha = 0;
    }
  }
  if (page->handle) FreeHandle(page->handle);
  // Frees block and not bits, which may point some bytes into the allocation.
  std::free(page->block);
  delete[] page->palette;
  delete page;
}

void FillGreyRamp(TPage* page) {
  for (int i = 0; i < 256; ++i) {
    page->palette[i] = TRgbQuad{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
  }
}
}  // namespace

bool PageSizeAllowed(i64 width, i64 height, bool is8Bit) {
  if (width < 1 || height < 1 || width > kMaxPageSide || height > kMaxPageSide) return false;
  // Two sides within the limit can still be too much together: 32767 x 32767 in 8 bits needs about
  // 1 GiB and is refused.
  return static_cast<u64>(PageStride(width, is8Bit)) * static_cast<u64>(height) <= kMaxPageBytes;
}

TPage* CreatePage(i32 width, i32 height, bool is8Bit, bool keep) {
  // Widened before negating, since the lowest i32 has no positive counterpart; it then fails the
  // size check.
  i64 h = height < 0 ? -static_cast<i64>(height) : height;
  if (!PageSizeAllowed(width, h, is8Bit)) {
    GraphicsLog(FormatText("CreatePage: size %dx%d refused\n", {width, static_cast<long long>(h)}));
    return nullptr;
  }
  TPage* page = new (std::nothrow) TPage;
  if (!page) return nullptr;
  page->width = width;
  page->height = static_cast<i32>(h);
  page->is8Bit = is8Bit ? 1 : 0;
  page->keep = keep ? 1 : 0;
  page->stride = static_cast<i32>(PageStride(width, is8Bit));
  page->header.width = width;
  page->header.height = -height;
  page->header.bitCount = is8Bit ? 8 : 24;
  page->header.clrUsed = is8Bit ? 256 : 0;
  if (is8Bit) {
    page->palette = new (std::nothrow) TRgbQuad[256]();
    if (!page->palette) {
      delete page;
      return nullptr;
    }
  }
  page->bits = AllocPixels(page->ByteCount(), &page->block);
  if (!page->bits) {
    GraphicsLog(FormatText("CreatePage: out of memory for %dx%d\n", {width, static_cast<long long>(h)}));
    delete[] page->palette;
    delete page;
    return nullptr;
  }
  // Linking comes last, so the failure paths above can delete the page without unlinking it or
  // calling hooks.
  page->next = g_head;
  if (g_head) g_head->prev = page;
  g_head = page;
  return page;
}

TPage* CreatePage24(i32 width, i32 height, bool keep) { return CreatePage(width, height, false, keep); }
TPage* CreatePage24Raw(i32 width, i32 height, bool keep) { return CreatePage(width, height, false, keep); }

TPage* CreatePage8(i32 width, i32 height, bool keep) {
  TPage* page = CreatePage(width, height, true, keep);
  if (page) FillGreyRamp(page);
  return page;
}
// Goes through CreatePage8, so the page starts with the grey ramp until the caller sets its own
// palette.
TPage* CreatePage8Raw(i32 width, i32 height, bool keep) { return CreatePage8(width, height, keep); }

// For a kept page lent twice, two unforced releases lower borrowCount to 1 and then 0, and both
// return 1. If keep has been cleared in between, the second one frees the page and returns 0.
// Force skips both checks.
i32 ReleasePage(TPage* page, bool force) {
  if (!page) return 0;
  if (!force && page->borrowCount > 0) {
    // A lent cached page given back: it stays while it is cached or lent to someone else;
    // the last borrower of a page the cache has dropped frees it.
    --page->borrowCount;
    if (page->keep || page->borrowCount > 0) return 1;
  } else if (!force && page->keep) {
    return 1;
  }
  FreePage(page);
  return 0;
}

void ReleaseUnkeptPageAll() {
  // A release hook may release further pages, so the walk starts again from the head after
  // every release instead of trusting a saved neighbour.
  TPage* p = g_head;
  while (p) {
    if (!p->keep && p->borrowCount == 0) {
      FreePage(p);
      p = g_head;
    } else {
      p = p->next;
    }
  }
}

void KeepPageAll() {
  // Marks only the pages that exist now; later ones follow their own keep argument.
  for (TPage* p = g_head; p; p = p->next) p->keep = 1;
}

void ReleasePageAll() {
  while (g_head) FreePage(g_head);
}

void RegisterPageCleanup() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  PushExitHandler(ReleasePageAll);
}

void AddPageReleaseHook(TPageReleaseHook hook) {
  for (int i = 0; i < g_hook_count; ++i) {
    if (g_hooks[i] == hook) return;
  }
  // When the table is full the hook is not added, and the caller is not told.
  if (g_hook_count < kMaxPageReleaseHooks) g_hooks[g_hook_count++] = hook;
}

i32 CountPages() {
  i32 n = 0;
  for (TPage* p = g_head; p; p = p->next) ++n;
  return n;
}

TPage* FirstPage() { return g_head; }

u32 ScriptHandleOfPage(TPage* page) {
  if (!page) return 0;
  if (page->handle == 0) page->handle = AllocHandle(HandleKind::kPage, page);
  return page->handle;
}

TPage* PageFromHandle(u32 handle) {
  if (handle == 0) return nullptr;
  return LookupHandleAs<TPage>(handle, HandleKind::kPage);
}

i32 IsPageMissing(u32 handle) { return PageFromHandle(handle) ? 0 : 1; }

bool IsPageLive(const TPage* page) {
  if (!page) return false;
  // Compares addresses without reading through page, so a pointer to a freed page may be asked
  // about. A new page at the same address counts as live.
  for (TPage* p = g_head; p; p = p->next) {
    if (p == page) return true;
  }
  return false;
}

i32 ClipRectToPage(const TPage* page, TRect& r) {
  i64 x = r.x, y = r.y, w = r.w, h = r.h;
  // Cutting the left edge takes the same amount off the width: x -10 with w 50 becomes x 0 with w
  // 40.
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > page->width) w = page->width - x;
  if (y + h > page->height) h = page->height - y;
  // A rectangle wholly outside has ended up with a zero or negative size by now.
  if (w > 0 && h > 0) {
    r = TRect{static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(w), static_cast<i32>(h)};
    return 0;
  }
  r = TRect{};
  return 1;
}

i32 ClipCopyRects(const TPage* src, TRect& sr, const TPage* dst, TRect& dr) {
  // The size comes from sr alone; the width and height of dr are not read, and both rectangles
  // leave with the same size.
  i64 sx = sr.x, sy = sr.y, sw = sr.w, sh = sr.h, dx = dr.x, dy = dr.y;
  // Each cut on one side shifts the other, so pixels stay paired: sx -5, dx 2 and sw 20 become sx
  // 0, dx 7 and sw 15.
  if (sx < 0) { dx -= sx; sw += sx; sx = 0; }
  if (sy < 0) { dy -= sy; sh += sy; sy = 0; }
  if (sx + sw > src->width) sw = src->width - sx;
  if (sy + sh > src->height) sh = src->height - sy;
  // Raising sx here lowers sw by as much, so the right edge in the source stays put and needs no
  // second check.
  if (dx < 0) { sx -= dx; sw += dx; dx = 0; }
  if (dy < 0) { sy -= dy; sh += dy; dy = 0; }
  if (dx + sw > dst->width) sw = dst->width - dx;
  if (dy + sh > dst->height) sh = dst->height - dy;
  if (sw > 0 && sh > 0) {
    sr = TRect{static_cast<i32>(sx), static_cast<i32>(sy), static_cast<i32>(sw), static_cast<i32>(sh)};
    dr = TRect{static_cast<i32>(dx), static_cast<i32>(dy), static_cast<i32>(sw), static_cast<i32>(sh)};
    return 0;
  }
  sr = TRect{};
  dr = TRect{};
  return 1;
}

}  // namespace quenor
