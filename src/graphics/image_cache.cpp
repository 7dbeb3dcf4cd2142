// The image cache, name resolution, loading by extension and difference-image merging.
#include "graphics/image_cache.h"

#include <algorithm>
#include <cstring>

#include "graphics/image_env.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"
#include "graphics/own_images.h"
#include "platform/format.h"
#include "platform/sjis.h"
#include "vm/dispatch.h"
#include "vm/value.h"

namespace quenor {
namespace {
// Keeps decoded images in a doubly linked list, newest use at the head, and evicts from the tail
// once the summed cost passes the budget. A load looks the base name up first: a hit moves to the
// head and is lent or copied, while a miss decodes by extension, merges a difference image into
// its base and stores a separate copy. The list, its total, the hit counters and the last name
// probe are file-level state shared by the loaders, the name resolver and the eviction, with no
// locking here.
struct TImageCacheEntry {
  std::string name;  // base name
  std::string ext;   // with its dot
  u64 cost = 0;
  TPage* page = nullptr;
  TImageCacheEntry* prev = nullptr;  // toward the most recently used end
  TImageCacheEntry* next = nullptr;
};

TImageCacheEntry* g_head = nullptr;
TImageCacheEntry* g_tail = nullptr;
// Zero stops new entries from being added, but does not empty the list.
u64 g_budget = 0;
u64 g_total = 0;
u64 g_requests = 0;
u64 g_hits = 0;
// The last successful name probe, so that resolving a name and then asking again skips the file
// checks.
std::string g_probe_base;
std::string g_probe_file;
bool g_probe_valid = false;
int g_merge_depth = 0;
constexpr int kMaxMergeDepth = 4;

// An 8-bit page costs 1652 over its ByteCount, a 24-bit page 628.
u64 CostOf(const TPage* p) { return static_cast<u64>(p->ByteCount()) + 1652 - (p->is8Bit ? 0 : 1024); }

TImageCacheEntry* Find(const std::string& base) {
  for (TImageCacheEntry* e = g_head; e; e = e->next) {
    if (SameImageName(e->name, base)) return e;
  }
  return nullptr;
}

void Unlink(TImageCacheEntry* e) {
  if (e->prev) e->prev->next = e->next;
  else g_head = e->next;
  if (e->next) e->next->prev = e->prev;
  else g_tail = e->prev;
  e->prev = e->next = nullptr;
  // The cost fixed at insertion is used, so the total returns exactly to what it was before the
  // entry was linked.
  g_total -= e->cost;
}

void LinkAtHead(TImageCacheEntry* e) {
  e->next = g_head;
  e->prev = nullptr;
  if (g_head) g_head->prev = e;
  g_head = e;
  if (!g_tail) g_tail = e;
  g_total += e->cost;
}

// Drops an entry; a page still lent out is handed to its borrower, who frees it on give-back.
void Drop(TImageCacheEntry* e) {
  // Must come before ReleasePage: the release hook would otherwise find the entry and delete it,
  // and the delete below would be a second one.
  Unlink(e);
  if (e->page->borrowCount > 0) e->page->keep = 0;
  else ReleasePage(e->page, true);
  delete e;
}

// A cached page freed by someone else (the release of every page at exit) takes its entry
// with it; an entry dropped by the cache is already unlinked when its page goes.
void ForgetReleasedPage(TPage* page) {
  for (TImageCacheEntry* e = g_head; e; e = e->next) {
    if (e->page == page) {
      Unlink(e);
      delete e;
      return;
    }
  }
}

void Touch(TImageCacheEntry* e) {
  Unlink(e);
  LinkAtHead(e);
}

TPage* Placeholder(const char* fileName) {
  GraphicsLog(FormatText("image [%s] could not be decoded\n", {fileName}));
  return IsMaskName(ImageBaseName(fileName)) ? CreatePage8(1, 1, false) : CreatePage24(1, 1, false);
}

TPage* Decode(const char* fileName) {
  if (ExtensionIs(fileName, ".png")) return LoadPng(fileName);
  if (ExtensionIs(fileName, ".bmp")) return LoadBmp(fileName);
  if (ExtensionIs(fileName, ".jpg")) return LoadJpeg(fileName);
  // Load has just missed the cache and the other extensions are handled above, so this holds only
  // for .rct; any other name goes to LoadRc8.
  if (IsImage24Bit(fileName)) {
    TPage* page = LoadRct(fileName);
    // Merged before Load caches the page, so later hits get the finished picture.
    if (page) MergeDifferenceImage(page);
    return page;
  }
  return LoadRc8(fileName);
}

// Steps shared by both loads; `shared` lends the cached page on a hit.
TPage* Load(const char* fileName, bool shared) {
  ++g_requests;
  if (TImageCacheEntry* e = Find(ImageBaseName(fileName))) {
    ++g_hits;
    Touch(e);
    TPage* page;
    if (shared) {
      page = e->page;
      // Counted before the trim below, which could otherwise free the page about to be returned.
      ++page->borrowCount;
    } else {
      page = CopyPage(e->page, false);
    }
    TrimImageCache();
    return page ? page : Placeholder(fileName);
  }
  TPage* page = Decode(fileName);
  if (!page) return Placeholder(fileName);
  // The caller keeps the decoded page itself, even for a shared load; only a later hit lends the
  // cached one.
  if (g_budget != 0) CacheImageCopy(page, fileName);
  return page;
}
}  // namespace

void SetImageCacheBudget(u64 bytes) { g_budget = bytes; }
u64 GetImageCacheBudget() { return g_budget; }

// Half the free memory, held between 16 and 256 MiB: 100 MiB free gives 50, 20 MiB gives 16.
u64 ImageCacheBudgetForFreeMemory(u64 freeBytes) {
  return std::clamp<u64>(freeBytes / 2, u64{16} << 20, u64{256} << 20);
}

i32 ResolveImageName(const char* name, std::string* out) {
  const std::string base = ImageBaseName(name ? name : "");
  if (TImageCacheEntry* e = Find(base)) {
    *out = e->name + e->ext;
    return 0;
  }
  if (g_probe_valid && SameImageName(base, g_probe_base)) {
    *out = g_probe_file;
    return 0;
  }
  // Recorded before probing and withdrawn on failure, so a missing image is looked for again next
  // time.
  g_probe_base = base;
  g_probe_valid = true;
  const std::string png = base + ".png", bmp = base + ".bmp";
  std::string found;
  if (PngExists(png.c_str())) found = png;
  else if (BmpExists(bmp.c_str())) found = bmp;
  else {
    for (const char* ext : {".jpg", ".rct", ".rc8"}) {
      const std::string f = base + ext;
      if (ImageFileExists(f.c_str())) {
        found = f;
        break;
      }
    }
  }
  if (found.empty()) {
    *out = base;
    g_probe_valid = false;
    g_probe_base.clear();
    return -1;
  }
  g_probe_file = found;
  *out = found;
  return 0;
}

// For .png, .bmp and .jpg the depth is known only by decoding, so the result is cached to spare
// the load that usually follows a second decode.
i32 IsImage24Bit(const char* fileName) {
  if (TImageCacheEntry* e = Find(ImageBaseName(fileName))) return e->page->is8Bit ? 0 : 1;
  if (ExtensionIs(fileName, ".rct")) return 1;
  TPage* page;
  if (ExtensionIs(fileName, ".png")) page = LoadPng(fileName);
  else if (ExtensionIs(fileName, ".bmp")) page = LoadBmp(fileName);
  else if (ExtensionIs(fileName, ".jpg")) page = LoadJpeg(fileName);
  else return 0;
  if (!page) return 0;
  if (g_budget != 0) CacheImageCopy(page, fileName);
  const i32 full = page->is8Bit ? 0 : 1;
  ReleasePage(page, true);
  return full;
}

TPage* LoadImageCopy(const char* fileName) { return Load(fileName, false); }
TPage* LoadImageShared(const char* fileName) { return Load(fileName, true); }

// Takes ownership of the page unless the budget is zero. A page costing more than the whole budget
// may be freed before this returns, after pushing out the other unlent entries.
void CacheImagePage(TPage* page, const char* fileName) {
  if (g_budget == 0 || !page) return;
  static const bool hooked = (AddPageReleaseHook(ForgetReleasedPage), true);
  (void)hooked;
  const std::string base = ImageBaseName(fileName);
  // Entries are unique by base name, so a.png replaces a cached a.bmp.
  if (TImageCacheEntry* old = Find(base)) Drop(old);
  auto* e = new TImageCacheEntry;
  e->name = base;
  e->ext = ImageExtension(fileName);
  e->cost = CostOf(page);
  e->page = page;
  LinkAtHead(e);
  TrimImageCache();
}

void CacheImageCopy(const TPage* page, const char* fileName) {
  // Checked before copying, since CacheImagePage would not take the copy and nobody would free it.
  if (g_budget == 0 || !page) return;
  TPage* copy = CopyPage(page, true);
  if (copy) CacheImagePage(copy, fileName);
}

void TrimImageCache() {
  // From the least recently used end; lent pages stay until given back.
  TImageCacheEntry* e = g_tail;
  // Lent pages still count: with budget 10 and costs 4 (lent), 5 and 6 from the tail, the 4 is
  // skipped, the 5 dropped, and the walk stops at 10.
  while (g_total > g_budget && e) {
    TImageCacheEntry* prev = e->prev;
    if (e->page->borrowCount == 0) Drop(e);
    e = prev;
  }
}

void MergeDifferenceImage(TPage* page) {
  const std::string name = GetDifferenceBaseName();
  if (name.empty() || !page || page->is8Bit) return;
  if (g_merge_depth >= kMaxMergeDepth) {
    GraphicsLog(FormatText("difference image base [%s] nested too deeply\n", {name}));
    return;
  }
  // The header may name the base as scripts do, without its extension.
  std::string file = name;
  // A failed resolve overwrites the string with the base name, so the header's name is put back.
  if (!ImageFileExists(file.c_str()) && ResolveImageName(name.c_str(), &file) != 0) file = name;
  if (!ImageFileExists(file.c_str())) {
    ShowImageRetryBox(SJ("差分元画像[%s]が存在しません"), name.c_str());
    return;
  }
  // The base may be a difference image too and merges during this load. The depth limit ends a
  // chain that refers back to itself, which is not cached until decoded.
  ++g_merge_depth;
  TPage* base = LoadImageShared(file.c_str());
  --g_merge_depth;
  if (base && !base->is8Bit) {
    const i32 w = std::min(page->width, base->width), h = std::min(page->height, base->height);
    for (i32 y = 0; y < h; ++y) {
      u8* d = page->Row(y);
      const u8* s = base->Row(y);
      for (i32 x = 0; x < w; ++x) {
        // Bytes 0, 0, 255 (pure red in blue, green, red order) mark a pixel to take from the base;
        // only the area both pages share is filled.
        if (d[3 * x] == 0 && d[3 * x + 1] == 0 && d[3 * x + 2] == 255) std::memcpy(d + 3 * x, s + 3 * x, 3);
      }
    }
  }
  ReleasePage(base, false);
}

// Rounded down: 3 hits in 8 requests give 37.
i32 GetImageCacheHitRate() { return g_requests == 0 ? 0 : static_cast<i32>(g_hits * 100 / g_requests); }

i32 CountImageCacheEntries() {
  i32 n = 0;
  for (TImageCacheEntry* e = g_head; e; e = e->next) ++n;
  return n;
}

u64 GetImageCacheTotalCost() { return g_total; }

std::string ImageCacheOrder() {
  std::string s;
  for (TImageCacheEntry* e = g_head; e; e = e->next) s += (s.empty() ? "" : " ") + e->name;
  return s;
}

void ClearImageCache() {
  while (g_head) Drop(g_head);
  g_total = g_requests = g_hits = 0;
  g_probe_valid = false;
  g_probe_base.clear();
  g_probe_file.clear();
}

namespace {
// pic_exists (name): 1 when an image file exists for the name.
i32 SysPicExists(i32 argc, bool) {
  // Stays 0 for a missing, non-string or null argument, so one int is pushed on every path.
  i32 found = 0;
  if (argc >= 1) {
    const TValue* v = StackTop();
    if (v->type == kTypeString && v->payload.s) {
      std::string file;
      found = ResolveImageName(v->payload.s->text, &file) == 0 ? 1 : 0;
    }
  }
  StackPushInt(found);
  return 0;
}
}  // namespace

void RegisterImageSyscalls() { RegisterSyscall(0xD3C06820, SysPicExists, TSyscallKind::kPlain); }

}  // namespace quenor
