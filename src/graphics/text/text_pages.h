// The pages text output works with: the front page new font records start on, and marking a
// drawn rectangle for redraw.
#pragma once
#include "graphics/page.h"

namespace quenor {

TPage* TextFrontPage();
void MarkTextDirty(TPage* page, const TRect& rect);

// Replaceable services (the compositor installs its own; tests record).
struct TTextPageHooks {
  TPage* (*front_page)() = nullptr;
  void (*mark_dirty)(TPage* page, const TRect& rect) = nullptr;
};
// Replaces the set; a null entry gives the default (no front page, nothing marked).
void SetTextPageHooks(const TTextPageHooks& hooks);

}  // namespace quenor
