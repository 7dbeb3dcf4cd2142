// The font system calls (font_render_mode_set, load_font, font_push, font_pop, fontout_locate,
// fontout_color, fontout_font, fontout, font_cache_open).
#pragma once

namespace quenor {

// Registers the calls and installs the font stacks' thread-reset and page-release hooks.
void RegisterFontSyscalls();

}  // namespace quenor
