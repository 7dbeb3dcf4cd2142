// The pages text output works with, through one replaceable set of services.
#include "graphics/text/text_pages.h"

namespace quenor {
namespace {
TTextPageHooks g_hooks;
}  // namespace

TPage* TextFrontPage() { return g_hooks.front_page ? g_hooks.front_page() : nullptr; }

void MarkTextDirty(TPage* page, const TRect& rect) {
  if (g_hooks.mark_dirty) g_hooks.mark_dirty(page, rect);
}

void SetTextPageHooks(const TTextPageHooks& hooks) { g_hooks = hooks; }

}  // namespace quenor
