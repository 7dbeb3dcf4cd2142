// The null window backend's game frames: an in-memory texture updated in the dirty parts and
// the window image composed from it (black borders, white without an image) with the overlay
// picture over it, for tests.
#include <algorithm>
#include <cstring>

#include "platform/window.h"

namespace quenor {

namespace {
// B,G,R rows stretched (nearest pixel) into `p` of the window image, clipped to it.
void Stretch(NullWindowBackend::WindowImage& im, const u8* bits, int stride, int width, int height, const WindowRect& p) {
  if (p.w <= 0 || p.h <= 0) return;
  for (int y = std::max(p.y, 0); y < std::min(p.y + p.h, im.height); ++y) {
    const int ty = static_cast<int>(static_cast<long long>(y - p.y) * height / p.h);
    for (int x = std::max(p.x, 0); x < std::min(p.x + p.w, im.width); ++x) {
      const int tx = static_cast<int>(static_cast<long long>(x - p.x) * width / p.w);
      std::memcpy(&im.pixels[(static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)) * 3],
                  bits + static_cast<size_t>(ty) * static_cast<size_t>(stride) + static_cast<size_t>(tx) * 3, 3);
    }
  }
}
}  // namespace

NullWindowBackend::WindowImage* NullWindowBackend::FindImage(WindowId id) {
  for (auto& [wid, image] : images) {
    if (wid == id) return &image;
  }
  return nullptr;
}

void NullWindowBackend::PresentPlatformFrame(WindowId id, const TGameFrame& frame) {
  Win* win = Find(id);
  if (!win) return;
  WindowImage* im = FindImage(id);
  if (!im) {
    images.emplace_back(id, WindowImage{});
    im = &images.back().second;
  }
  im->width = std::max(0, win->rect.w);
  im->height = std::max(0, win->rect.h);
  const size_t windowBytes = static_cast<size_t>(im->width) * static_cast<size_t>(im->height) * 3;
  ++im->presents;
  if (!frame.bits || frame.width <= 0 || frame.height <= 0) {
    im->pixels.assign(windowBytes, 255);
    return;
  }
  im->pixels.assign(windowBytes, 0);
  // The texture: kept between frames, written only where the frame says it changed.
  auto upload = [&](int x, int y, int w, int h) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = std::min(w, frame.width - x);
    h = std::min(h, frame.height - y);
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; ++r) {
      std::memcpy(&im->texture[(static_cast<size_t>(y + r) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 3],
                  frame.bits + static_cast<size_t>(y + r) * static_cast<size_t>(frame.stride) + static_cast<size_t>(x) * 3,
                  static_cast<size_t>(w) * 3);
    }
    im->uploaded_pixels += static_cast<long long>(w) * h;
  };
  if (im->texture_width != frame.width || im->texture_height != frame.height) {
    im->texture_width = frame.width;
    im->texture_height = frame.height;
    im->texture.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3, 0);
    upload(0, 0, frame.width, frame.height);
  } else {
    for (int i = 0; i < frame.dirty_count; ++i) {
      const WindowRect& d = frame.dirty[i];
      upload(d.x, d.y, d.w, d.h);
    }
  }
  // The texture stretched (nearest pixel) into its place, clipped to the client area.
  Stretch(*im, im->texture.data(), frame.width * 3, frame.width, frame.height, frame.place);
  if (const TGameOverlay* o = frame.overlay; o && o->bits && o->width > 0 && o->height > 0)
    Stretch(*im, o->bits, o->stride, o->width, o->height, o->place);
}

}  // namespace quenor
