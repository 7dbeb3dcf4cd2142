// Image lookup and cache: names to files of the five formats, loading through the readers,
// the least-recently-used cache of kept pages under a byte budget, and difference images.
#pragma once
#include <string>

#include "graphics/page.h"

namespace quenor {

// Budget in bytes; 0 turns caching off (the state before start-up sets it). No trim by itself.
void SetImageCacheBudget(u64 bytes);
u64 GetImageCacheBudget();
// The start-up budget: half of the free memory, within 16 MiB..256 MiB.
u64 ImageCacheBudgetForFreeMemory(u64 freeBytes);

// 0 and the file name (base + extension) when an image file exists for the name; -1 and the
// bare base name otherwise. Folders in the name are ignored.
i32 ResolveImageName(const char* name, std::string* out);
i32 IsImage24Bit(const char* fileName);
// A new unkept page the caller owns. A file that no reader can decode gives a 1x1 black page
// (8-bit for a mask name) and a log line, so callers always get a page.
TPage* LoadImageCopy(const char* fileName);
// The page for reading only: on a hit the cached page itself, lent until the caller gives it
// back with ReleasePage(page, false); eviction passes over lent pages. On a miss a fresh page.
TPage* LoadImageShared(const char* fileName);
// Enters a kept page (the cache takes it over) / a kept copy of a page; nothing while the
// budget is 0.
void CacheImagePage(TPage* page, const char* fileName);
void CacheImageCopy(const TPage* page, const char* fileName);
void TrimImageCache();
// Replaces the pure-red pixels of a difference image by its base image's pixels.
void MergeDifferenceImage(TPage* page);
i32 GetImageCacheHitRate();
i32 CountImageCacheEntries();
u64 GetImageCacheTotalCost();
// Base names from the most to the least recently used (tests, the about box).
std::string ImageCacheOrder();
// Empties the cache (force-releasing its pages) and forgets the last probe and the counters.
void ClearImageCache();

// Registers pic_exists.
void RegisterImageSyscalls();

}  // namespace quenor
