// SDL keys to Windows virtual-key codes, and the US-layout characters of keys.
#include <cstddef>

#include "platform/sdl/window_sdl.h"

namespace quenor {
namespace {

// Translates SDL keys into Windows virtual-key codes, and those codes into the characters they
// type. VirtualKeyFromSdl tries letters and digits, then the keypad, then the Japanese punctuation
// keys and last the general table, and the first code found wins. AsciiFromVirtualKey works from
// such a code plus Shift and Ctrl, with tables of its own. Both take the layout as a parameter,
// which CurrentSdlKeyLayout can supply, and they must be given the same one, since one code can
// stand for different characters: VK_OEM_3 is a backquote on the US layout and @ on the Japanese
// one.
struct KeyRow {
  SDL_Scancode sc;
  u32 vk;
  bool extended;
};

// Keys whose code does not depend on the layout's characters.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_F1, VK_F1, false},
    {SDL_SCANCODE_F2, VK_F1 + 1, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, false},
    {SDL_SCANCODE_F4, VK_F1 + 3, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, false},
    {SDL_SCANCODE_F6, VK_F1 + 5, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, false},
    {SDL_SCANCODE_F8, VK_F1 + 7, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, false},
    {SDL_SCANCODE_F10, VK_F1 + 9, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, false},
    {SDL_SCANCODE_F12, VK_F1 + 11, false},
    {SDL_SCANCODE_F13, VK_F1 + 12, false},
    {SDL_SCANCODE_F14, VK_F1 + 13, false},
    {SDL_SCANCODE_F15, VK_F1 + 14, false},
    {SDL_SCANCODE_F16, VK_F1 + 15, false},
    {SDL_SCANCODE_F17, VK_F1 + 16, false},
    {SDL_SCANCODE_F18, VK_F1 + 17, false},
    {SDL_SCANCODE_F19, VK_F1 + 18, false},
    {SDL_SCANCODE_F20, VK_F1 + 19, false},
    {SDL_SCANCODE_F21, VK_F1 + 20, false},
    {SDL_SCANCODE_F22, VK_F1 + 21, false},
    {SDL_SCANCODE_F23, VK_F1 + 22, false},
    {SDL_SCANCODE_F24, VK_F24, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_MENU, VK_APPS, true},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE, false},
    {SDL_SCANCODE_HELP, VK_HELP, false},
    {SDL_SCANCODE_SELECT, VK_SELECT, false},
    {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE, true},
    {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP, true},
    {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN, true},
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, false},  // Japanese "ro" key (\ _)
    {SDL_SCANCODE_INTERNATIONAL2, VK_KANA, false},     // katakana/hiragana
    {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, false},    // yen key
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, false},  // henkan
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, false},  // muhenkan
    {SDL_SCANCODE_LANG1, VK_KANA, false},
    {SDL_SCANCODE_LANG2, VK_KANJI, false},
    {SDL_SCANCODE_LANG3, VK_KANA, false},
    {SDL_SCANCODE_LANG5, VK_KANJI, false},  // hankaku/zenkaku on some layouts
    {SDL_SCANCODE_SYSREQ, VK_SNAPSHOT, false},
    {SDL_SCANCODE_CANCEL, VK_CANCEL, false},
    {SDL_SCANCODE_CLEAR, VK_CLEAR, false},
    {SDL_SCANCODE_CRSEL, VK_CRSEL, false},
    {SDL_SCANCODE_EXSEL, VK_EXSEL, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
    {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK, true},
    {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK, true},
    {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP, true},
    {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE, true},
    {SDL_SCANCODE_MEDIASELECT, VK_LAUNCH_MEDIA_SELECT, true},
    {SDL_SCANCODE_MAIL, VK_LAUNCH_MAIL, true},
    {SDL_SCANCODE_CALCULATOR, VK_LAUNCH_APP2, true},
    {SDL_SCANCODE_COMPUTER, VK_LAUNCH_APP1, true},
    {SDL_SCANCODE_AC_SEARCH, VK_BROWSER_SEARCH, true},
    {SDL_SCANCODE_AC_HOME, VK_BROWSER_HOME, true},
    {SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK, true},
    {SDL_SCANCODE_AC_FORWARD, VK_BROWSER_FORWARD, true},
    {SDL_SCANCODE_AC_STOP, VK_BROWSER_STOP, true},
    {SDL_SCANCODE_AC_REFRESH, VK_BROWSER_REFRESH, true},
    {SDL_SCANCODE_AC_BOOKMARKS, VK_BROWSER_FAVORITES, true},
    {SDL_SCANCODE_SLEEP, VK_SLEEP, false},
};

// The punctuation keys of a Japanese (106/109-key) keyboard, by position, where their codes
// differ from the US ones: the codes Windows gives for the characters printed on them.
struct LayoutRow {
  SDL_Scancode sc;
  u32 vk;
};
// Searched before kKeys, and only for the Japanese layout. A key missing here falls through to its
// kKeys row: the minus key is VK_OEM_MINUS in both layouts. Rows have no extended flag, so these
// keys report false.
constexpr LayoutRow kJapaneseKeys[] = {
    {SDL_SCANCODE_EQUALS, VK_OEM_7},        // ^ ~
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_3},   // @ `
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_4},  // [ {
    {SDL_SCANCODE_BACKSLASH, VK_OEM_6},     // ] }
    {SDL_SCANCODE_NONUSHASH, VK_OEM_6},     // ] }
    {SDL_SCANCODE_SEMICOLON, VK_OEM_PLUS},  // ; +
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_1},    // : *
    {SDL_SCANCODE_GRAVE, VK_KANJI},         // hankaku/zenkaku
};

// The keypad with Num Lock on, and off (then it is the navigation block, not extended).
struct PadRow {
  SDL_Scancode sc;
  // The code while Num Lock is on and Shift is up; `off` serves every other case.
  u32 on;
  u32 off;
};
constexpr PadRow kPad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},  {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN},    {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT},    {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT},   {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP},      {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

}  // namespace

// Looks at what the key right of P types unshifted: @ there marks a Japanese keyboard, and
// anything else is treated as US.
KeyLayout CurrentSdlKeyLayout() {
  return SDL_GetKeyFromScancode(SDL_SCANCODE_LEFTBRACKET) == SDLK_AT ? KeyLayout::kJapanese : KeyLayout::kUs;
}

// `sym` is the key's meaning in the current layout and `sc` its position. Zero means "not found
// yet" between the stages and "no such key" as the result.
u32 VirtualKeyFromSdl(SDL_Scancode sc, SDL_Keycode sym, u16 mod, bool* extended, KeyLayout layout) {
  bool ext = false;
  u32 vk = 0;
  // Letters and digits follow the layout (an AZERTY "A" is VK 'A'), else the key position.
  if (sym >= 'a' && sym <= 'z') {
    // On AZERTY the key in the US Q position has sym 'a' (97), which becomes 65, the code of 'A'.
    vk = static_cast<u32>(sym - 'a' + 'A');
  } else if (sym >= '0' && sym <= '9' && !(sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0)) {
    // Keypad digits are kept out of this branch even if their sym is a plain digit, because their
    // code depends on Num Lock and comes from kPad.
    vk = static_cast<u32>(sym);
  } else if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // Reached when the layout gives the key no Latin letter or digit, as on a Cyrillic keyboard.
    // The position then decides: SDL_SCANCODE_C is 'A' + 2, which is 'C'.
    vk = 'A' + static_cast<u32>(sc - SDL_SCANCODE_A);
  } else if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    // Covers layouts whose digit row types other characters unshifted: the first key of the AZERTY
    // row has sym '&' and still gives '1'.
    vk = '1' + static_cast<u32>(sc - SDL_SCANCODE_1);
  } else if (sc == SDL_SCANCODE_0) {
    vk = '0';
  }
  if (vk == 0) {
    // With Num Lock on, keypad 7 gives VK_NUMPAD7, and with Shift held as well VK_HOME. `ext`
    // stays false, which tells this VK_HOME from the one of the separate Home key, whose kKeys row
    // sets it.
    for (const PadRow& r : kPad) {
      if (r.sc == sc) {
        // Shift turns a Num Lock keypad back into the navigation keys for as long as it is held.
        vk = ((mod & KMOD_NUM) && !(mod & KMOD_SHIFT)) ? r.on : r.off;
        break;
      }
    }
  }
  if (vk == 0 && layout == KeyLayout::kJapanese) {
    for (const LayoutRow& r : kJapaneseKeys) {
      if (r.sc == sc) {
        vk = r.vk;
        break;
      }
    }
  }
  // The only stage that can set `ext`. It separates keys sharing a code: Return and keypad Enter
  // are both VK_RETURN, and only the second is extended.
  if (vk == 0) {
    for (const KeyRow& r : kKeys) {
      if (r.sc == sc) {
        vk = r.vk;
        ext = r.extended;
        break;
      }
    }
  }
  // The caller may pass null. Otherwise the flag is written even when no code was found, and is
  // then false.
  if (extended) *extended = ext;
  return vk;
}

// Returns 0 when the key types no character. Caps Lock is not an input, so the case of a letter
// follows `shift` alone.
u8 AsciiFromVirtualKey(u32 vk, bool shift, bool ctrl, KeyLayout layout) {
  const bool jp = layout == KeyLayout::kJapanese;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control codes 1 to 26, so Ctrl+C is 3. Shift makes no
    // difference here.
    if (ctrl) return static_cast<u8>(vk - 'A' + 1);
    return static_cast<u8>(shift ? vk : vk - 'A' + 'a');
  }
  // Must come after the letters, which are the only keys that yield something with Ctrl held.
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    // Shift+0 types nothing on a Japanese keyboard.
    static const char kShiftedUs[] = ")!@#$%^&*(";
    // Indexed by digit like the US string: Shift+2 picks a double quote here and @ there. The
    // leading \0 fills the place of digit 0 and yields the "no character" result; without it each
    // later entry would move down by one.
    static const char kShiftedJp[] = "\0!\"#$%&'()";
    return static_cast<u8>(shift ? (jp ? kShiftedJp : kShiftedUs)[vk - '0'] : static_cast<char>(vk));
  }
  // Shift is ignored, since VirtualKeyFromSdl already turns a shifted keypad digit into a
  // navigation code, which types nothing.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<u8>('0' + (vk - VK_NUMPAD0));
  struct P {
    u32 vk;
    char plain, shifted;
  };
  static const P kPunctJp[] = {
      {VK_OEM_MINUS, '-', '='}, {VK_OEM_7, '^', '~'}, {VK_OEM_5, '\\', '|'}, {VK_OEM_3, '@', '`'},
      {VK_OEM_4, '[', '{'},     {VK_OEM_PLUS, ';', '+'}, {VK_OEM_1, ':', '*'}, {VK_OEM_6, ']', '}'},
      {VK_OEM_102, '\\', '_'},
  };
  // Has to run before the common table, which also lists these codes but with US characters. Keys
  // that match in both layouts, such as comma, period and space, are absent from kPunctJp and fall
  // through.
  if (jp) {
    for (const P& p : kPunctJp)
      if (p.vk == vk) return static_cast<u8>(shift ? p.shifted : p.plain);
  }
  // Serves the US layout in full and the Japanese one for what kPunctJp lacks. The keypad
  // operators repeat the same character because Shift does not change them.
  static const P kPunct[] = {
      {VK_SPACE, ' ', ' '},       {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},   {VK_OEM_4, '[', '{'},
      {VK_OEM_6, ']', '}'},       {VK_OEM_5, '\\', '|'},    {VK_OEM_1, ';', ':'},      {VK_OEM_7, '\'', '"'},
      {VK_OEM_3, '`', '~'},       {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
      {VK_MULTIPLY, '*', '*'},    {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},   {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},      {VK_OEM_102, '\\', '|'},
  };
  for (const P& p : kPunct)
    if (p.vk == vk) return static_cast<u8>(shift ? p.shifted : p.plain);
  // Function keys, arrows, Return, Tab and Backspace end here, so a caller that wants their
  // control characters must handle those codes itself.
  return 0;
}

}  // namespace quenor
