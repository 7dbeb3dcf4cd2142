// The BMP reader: file and info headers checked against the data, 8/24/32-bit pixels, the
// 32-bit alpha as a mask, and the memory shared by the probes and the loader.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_env.h"
#include "graphics/image_names.h"
#include "graphics/image_readers.h"

namespace quenor {
namespace {
// Decodes BMP data into a 24-bit colour page, an 8-bit page, or both, and answers existence, size
// and load requests from them. DecodeBmp remembers the last file by name, so asking for its width,
// height and pixels in turn parses it once. A mask name without a file of its own is served from
// the 8-bit page of the unmasked file. The remembered pages belong to this code, and LoadBmp hands
// out copies.
u16 U16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
u32 U32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

std::string g_name;
// Stays true after a failed decode too, so a bad file is not read again on each request; both
// pages are then null.
bool g_named = false;
TPage* g_colour = nullptr;
TPage* g_eight = nullptr;

bool UsesUnmasked(const char* name) { return IsMaskName(name) && !ImageFileExists(name); }
}  // namespace

// On failure both outputs are null. On success 8-bit data fills only *eight, 24-bit data only
// *colour, and 32-bit data *colour plus *eight when it carries alpha.
bool DecodeBmpBuffer(const u8* data, size_t size, TPage** colour, TPage** eight, bool keep) {
  *colour = *eight = nullptr;
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const u32 offBits = U32(data + 10);
  const u32 hs = U32(data + 14);
  // The size test above guarantees at least 26 bytes, so size - 14 cannot wrap.
  if (hs < 12 || hs > size - 14) return false;
  i64 w, h;
  u32 bits, compression = 0, clrUsed = 0;
  if (hs == 12) {
    w = U16(data + 18);
    h = U16(data + 20);
    bits = U16(data + 24);
  } else {
    // The fields below end at byte 50, which a 40-byte header starting at byte 14 covers.
    if (hs < 40) return false;
    w = static_cast<i32>(U32(data + 18));
    h = static_cast<i32>(U32(data + 22));
    bits = U16(data + 28);
    compression = U32(data + 30);
    clrUsed = U32(data + 46);
  }
  const bool topDown = h < 0;
  if (topDown) h = -h;  // 64-bit: INT_MIN stays representable
  if (bits != 8 && bits != 24 && bits != 32) return false;
  if (compression == 3 && bits == 32) {
    // Bit fields: only the plain B,G,R(,A) layout is taken.
    const size_t maskAt = hs >= 52 ? 14 + 40 : 14 + hs;
    if (size < maskAt + 12 || U32(data + maskAt) != 0x00FF0000u || U32(data + maskAt + 4) != 0x0000FF00u ||
        U32(data + maskAt + 8) != 0x000000FFu) {
      return false;
    }
  } else if (compression != 0) {
    return false;
  }
  if (!PageSizeAllowed(w, h, bits == 8)) return false;
  // Colour table: 3-byte entries after a core header, else 4-byte entries.
  const size_t entry = hs == 12 ? 3 : 4;
  size_t entries = 0;
  if (bits == 8) entries = clrUsed != 0 && hs >= 36 ? std::min<u32>(clrUsed, 256) : 256;
  size_t tableAt = 14 + hs + (compression == 3 && hs == 40 ? 12 : 0);
  size_t pixelsAt = tableAt + entries * entry;
  // The stored offset is used only when it lies past the table start and inside the data;
  // otherwise the pixels follow the table. With a 40-byte header and 256 entries that is 54 + 1024
  // = 1078.
  if (offBits >= tableAt && offBits < size) pixelsAt = offBits;
  if (tableAt + entries * entry > size) return false;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  const size_t rowBytes = (static_cast<size_t>(w) * bits / 8 + 3) / 4 * 4;
  // pixelsAt is tested first so that the subtraction cannot wrap.
  if (pixelsAt > size || rowBytes * static_cast<size_t>(h) > size - pixelsAt) return false;

  const i32 W = static_cast<i32>(w), H = static_cast<i32>(h);
  // Rows are stored bottom up unless the height was negative: with H = 10, row 0 comes from stored
  // row 9.
  auto srcRow = [&](i32 y) { return data + pixelsAt + rowBytes * static_cast<size_t>(topDown ? y : H - 1 - y); };
  if (bits == 8) {
    TPage* p = CreatePage8Raw(W, H, keep);
    if (!p) return false;
    for (size_t i = 0; i < 256; ++i) {
      p->palette[i] = TRgbQuad{};
      if (i < entries) {
        const u8* e = data + tableAt + i * entry;
        p->palette[i] = TRgbQuad{e[0], e[1], e[2], 0};
      }
    }
    // Copies W bytes rather than rowBytes, which leaves the file's padding out of the page.
    for (i32 y = 0; y < H; ++y) std::memcpy(p->Row(y), srcRow(y), static_cast<size_t>(W));
    *eight = p;
    return true;
  }
  TPage* c = CreatePage24Raw(W, H, keep);
  if (!c) return false;
  if (bits == 24) {
    for (i32 y = 0; y < H; ++y) std::memcpy(c->Row(y), srcRow(y), static_cast<size_t>(W) * 3);
    *colour = c;
    return true;
  }
  TPage* m = CreatePage8Raw(W, H, keep);
  if (!m) {
    // The colour page has not been handed to the caller yet, so it must be released here.
    ReleasePage(c, true);
    return false;
  }
  bool anyAlpha = false;
  for (i32 y = 0; y < H; ++y) {
    const u8* s = srcRow(y);
    u8* d = c->Row(y);
    u8* a = m->Row(y);
    for (i32 x = 0; x < W; ++x) {
      d[3 * x] = s[4 * x];
      d[3 * x + 1] = s[4 * x + 1];
      d[3 * x + 2] = s[4 * x + 2];
      // The mask is inverted alpha: 255 becomes 0, 200 becomes 55 and 0 becomes 255.
      a[x] = static_cast<u8>(255 - s[4 * x + 3]);
      anyAlpha |= s[4 * x + 3] != 0;
    }
  }
  // Alpha bytes that are all 0 are taken as unused, since the mask would otherwise be 255
  // everywhere.
  if (!anyAlpha) {
    ReleasePage(m, true);
    m = nullptr;
  }
  *colour = c;
  *eight = m;
  return true;
}

namespace {
// A remembered page freed by someone else makes the memory forget the file.
void ForgetReleasedPage(TPage* page) {
  if (page != g_colour && page != g_eight) return;
  if (page == g_colour) g_colour = nullptr;
  if (page == g_eight) g_eight = nullptr;
  // Without a name the next DecodeBmp reads the file again. The surviving page's pointer is kept
  // so that it gets released there.
  g_name.clear();
  g_named = false;
}
}  // namespace

void DecodeBmp(const char* name) {
  static const bool hooked = (AddPageReleaseHook(ForgetReleasedPage), true);
  (void)hooked;
  if (g_named && SameImageName(name, g_name)) return;
  ReleasePage(g_colour, true);
  ReleasePage(g_eight, true);
  g_colour = g_eight = nullptr;
  // Set after the releases, because the release hook clears the name when it sees a remembered
  // page.
  g_name = name;
  g_named = true;
  std::vector<u8> file;
  if (!ReadImageFile(name, file)) return;
  if (!DecodeBmpBuffer(file.data(), file.size(), &g_colour, &g_eight, true)) {
    GraphicsLog("BMP: unsupported or damaged file\n");
  }
}

i32 BmpExists(const char* name) {
  if (UsesUnmasked(name)) {
    std::string plain = UnmaskedName(name);
    if (!ImageFileExists(plain.c_str())) return 0;
    DecodeBmp(plain.c_str());
    // A mask needs both pages: a plain 8-bit file has no colour page and so offers no mask.
    return g_colour && g_eight ? 1 : 0;
  }
  return ImageFileExists(name) ? 1 : 0;
}

i32 BmpWidth(const char* name) {
  const bool mask = UsesUnmasked(name);
  DecodeBmp(mask ? UnmaskedName(name).c_str() : name);
  const TPage* p = mask ? g_eight : (g_colour ? g_colour : g_eight);
  return p ? p->width : 0;
}

i32 BmpHeight(const char* name) {
  const bool mask = UsesUnmasked(name);
  DecodeBmp(mask ? UnmaskedName(name).c_str() : name);
  const TPage* p = mask ? g_eight : (g_colour ? g_colour : g_eight);
  return p ? p->height : 0;
}

TPage* LoadBmp(const char* name) {
  const bool mask = UsesUnmasked(name);
  DecodeBmp(mask ? UnmaskedName(name).c_str() : name);
  if (mask) return CopyPage(g_eight, false);
  return CopyPage(g_colour ? g_colour : g_eight, false);
}

// While a name is remembered its file is not read again, so this also makes the next request see
// the file's current contents.
void ResetBmpReaderState() {
  ReleasePage(g_colour, true);
  ReleasePage(g_eight, true);
  g_colour = g_eight = nullptr;
  g_name.clear();
  g_named = false;
}

}  // namespace quenor
