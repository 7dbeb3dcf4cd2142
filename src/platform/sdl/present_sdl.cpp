// Game frames in the SDL window: a streaming 32-bit texture holding the image, updated from the
// B,G,R rows only where they changed, drawn in its place in the client area (stretched when its
// shown size differs), white while there is no image, and the overlay picture (a window movie)
// over it in a texture of its own; the rest of the window stays black.
#include "platform/sdl/present_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {
struct GameTexture {
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
  WindowRect place;
  bool image = false;  // false: no front page, the client area is white
  // The overlay picture: its texture, size and serial, where it stands, and whether it shows.
  SDL_Texture* overlay = nullptr;
  int overlay_w = 0, overlay_h = 0;
  u64 overlay_serial = 0;
  WindowRect overlay_place;
  bool overlay_shown = false;
};
std::map<WindowId, GameTexture> g_textures;
bool g_painter_set = false;

void Drop(GameTexture& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
  t.width = t.height = 0;
  if (t.overlay) SDL_DestroyTexture(t.overlay);
  t.overlay = nullptr;
  t.overlay_w = t.overlay_h = 0;
  t.overlay_serial = 0;
}

SDL_Rect ClientArea(WindowId id, SDL_Renderer* r) {
  SDL_Rect c = GetSdlClientArea(id);
  if (c.w <= 0 || c.h <= 0) {
    c.x = c.y = 0;
    SDL_GetRendererOutputSize(r, &c.w, &c.h);
  }
  return c;
}

// The game layer of a window's frame (the window layer clears it black first).
void PaintGame(WindowId id, SDL_Renderer* r) {
  auto it = g_textures.find(id);
  if (it == g_textures.end()) return;
  const GameTexture& t = it->second;
  const SDL_Rect client = ClientArea(id, r);
  SDL_RenderSetClipRect(r, &client);
  if (!t.image) {
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderFillRect(r, &client);
  } else if (t.texture) {
    const SDL_Rect dst{client.x + t.place.x, client.y + t.place.y, t.place.w, t.place.h};
    SDL_RenderCopy(r, t.texture, nullptr, &dst);
  }
  if (t.overlay_shown && t.overlay) {
    const SDL_Rect dst{client.x + t.overlay_place.x, client.y + t.overlay_place.y, t.overlay_place.w, t.overlay_place.h};
    SDL_RenderCopy(r, t.overlay, nullptr, &dst);
  }
  SDL_RenderSetClipRect(r, nullptr);
}

// Copies one rectangle of B,G,R rows into the texture as X,R,G,B words.
void Upload(GameTexture& t, const TGameFrame& f, int x, int y, int w, int h) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, f.width - x);
  h = std::min(h, f.height - y);
  if (w <= 0 || h <= 0) return;
  const SDL_Rect rect{x, y, w, h};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(t.texture, &rect, &pixels, &pitch) != 0) return;
  for (int row = 0; row < h; ++row) {
    const u8* s = f.bits + static_cast<size_t>(y + row) * static_cast<size_t>(f.stride) + static_cast<size_t>(x) * 3;
    u32* d = reinterpret_cast<u32*>(static_cast<u8*>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(pitch));
    for (int i = 0; i < w; ++i) d[i] = 0xFF000000u | static_cast<u32>(s[3 * i + 2]) << 16 | static_cast<u32>(s[3 * i + 1]) << 8 | s[3 * i];
  }
  SDL_UnlockTexture(t.texture);
}
// The overlay picture into its texture, when it is new.
void UploadOverlay(GameTexture& t, SDL_Renderer* r, const TGameOverlay* o) {
  t.overlay_shown = o && o->bits && o->width > 0 && o->height > 0 && o->place.w > 0 && o->place.h > 0;
  if (!t.overlay_shown) return;
  t.overlay_place = o->place;
  if (!t.overlay || t.overlay_w != o->width || t.overlay_h != o->height) {
    if (t.overlay) SDL_DestroyTexture(t.overlay);
    t.overlay = SDL_CreateTexture(r, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, o->width, o->height);
    t.overlay_serial = 0;
    if (!t.overlay) {
      SDL_Log("present: SDL_CreateTexture (overlay) failed: %s", SDL_GetError());
      t.overlay_w = t.overlay_h = 0;
      t.overlay_shown = false;
      return;
    }
    SDL_SetTextureScaleMode(t.overlay, SDL_ScaleModeLinear);
    t.overlay_w = o->width;
    t.overlay_h = o->height;
  }
  if (o->serial != t.overlay_serial && SDL_UpdateTexture(t.overlay, nullptr, o->bits, o->stride) == 0) t.overlay_serial = o->serial;
}
}  // namespace

void PresentSdlGameFrame(WindowId id, const TGameFrame& f) {
  SDL_Renderer* r = GetSdlRenderer(id);
  if (!r) return;
  if (!g_painter_set) {
    g_painter_set = true;
    SetSdlGamePainter(PaintGame);
  }
  GameTexture& t = g_textures[id];
  t.image = f.bits && f.width > 0 && f.height > 0;
  if (t.image) {
    bool all = false;
    if (!t.texture || t.width != f.width || t.height != f.height) {
      Drop(t);
      t.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
      if (!t.texture) {
        SDL_Log("present: SDL_CreateTexture failed: %s", SDL_GetError());
      } else {
        SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeNearest);
        t.width = f.width;
        t.height = f.height;
        all = true;
      }
    }
    if (t.texture) {
      if (all) Upload(t, f, 0, 0, f.width, f.height);
      else
        for (int i = 0; i < f.dirty_count; ++i) Upload(t, f, f.dirty[i].x, f.dirty[i].y, f.dirty[i].w, f.dirty[i].h);
    }
    t.place = f.place;
  }
  UploadOverlay(t, r, f.overlay);
  PresentSdlWindow(id);
}

void ForgetSdlGameTexture(WindowId id) {
  auto it = g_textures.find(id);
  if (it == g_textures.end()) return;
  Drop(it->second);
  g_textures.erase(it);
}

void ForgetSdlGameTextures() {
  for (auto& [id, t] : g_textures) Drop(t);
}

}  // namespace quenor
