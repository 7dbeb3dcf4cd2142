// The key map: which input codes each Windows virtual key records, and the Space key's role.
#include <array>

#include "shell/input.h"

namespace quenor {
namespace {

// A table of 256 rows, filled once at start-up, says which input codes each virtual key records.
// The input hook looks rows up through KeyMapRow on key-down and key-up, and SetSpaceKeyRole
// rewrites the row of Space, the only one that changes afterwards.
constexpr u16 kDecideRow = kKeyOwn | kKeyDecide;  // 0x003
constexpr u16 kCancelRow = kKeyOwn | kKeyCancel;  // 0x005

// Ranges include both ends, and a later entry replaces an earlier one instead of adding to it.
// Keys not named here keep row 0.
std::array<u16, 256> BuildKeyMap() {
  std::array<u16, 256> m{};
  auto set = [&m](u32 first, u32 last, u16 row) {
    for (u32 k = first; k <= last; ++k) m[k] = row;
  };
  set(VK_XBUTTON1, VK_XBUTTON1, kKeyOwn);
  set(VK_CLEAR, VK_CLEAR, kKeyOwn);
  set(0x17, 0x17, kKeyOwn);
  set(VK_TAB, VK_TAB, kKeyOwn);
  set(VK_RETURN, VK_RETURN, kDecideRow);
  set(VK_SHIFT, VK_CONTROL, kKeyOwn | kKeyExtra);
  set(VK_CAPITAL, VK_CAPITAL, kKeyOwn | kKeyExtra);
  set(VK_ESCAPE, VK_ESCAPE, kCancelRow);
  set(VK_SPACE, VK_SPACE, kDecideRow);
  set(VK_PRIOR, VK_NEXT, kKeyOwn);
  set(VK_HOME, VK_HOME, kKeyOwn);
  set(VK_HELP, VK_HELP, kKeyOwn);
  set(VK_END, VK_END, kCancelRow);
  set(VK_INSERT, VK_DELETE, kCancelRow);
  set(VK_LEFT, VK_LEFT, kKeyOwn | kKeyLeft);
  set(VK_UP, VK_UP, kKeyOwn | kKeyUp);
  set(VK_RIGHT, VK_RIGHT, kKeyOwn | kKeyRight);
  set(VK_DOWN, VK_DOWN, kKeyOwn | kKeyDown);
  set('0', '8', kKeyOwn);  // the digit 9 has no row
  set(0x40, 0x40, kKeyOwn);
  set('A', 'W', kKeyOwn);
  set('X', 'X', kDecideRow);
  set('Y', 'Y', kKeyOwn);
  set('Z', 'Z', kCancelRow);
  set(VK_NUMPAD0, VK_NUMPAD0, kCancelRow);
  for (u32 k : {VK_NUMPAD1, VK_NUMPAD3, VK_NUMPAD5, VK_NUMPAD7}) m[k] = kKeyOwn;
  set(VK_NUMPAD9, VK_DIVIDE, kKeyOwn);
  // The even keypad digits 2, 4, 6 and 8 act as arrows besides recording their own codes.
  m[VK_NUMPAD2] = kKeyOwn | kKeyDown;
  m[VK_NUMPAD4] = kKeyOwn | kKeyLeft;
  m[VK_NUMPAD6] = kKeyOwn | kKeyRight;
  m[VK_NUMPAD8] = kKeyOwn | kKeyUp;
  set(VK_F1, VK_F24, kKeyFunction);
  set(VK_NUMLOCK, VK_SCROLL, kKeyOwn);
  return m;
}

std::array<u16, 256> g_key_map = BuildKeyMap();

}  // namespace

// The range test lets callers pass any value, including negative ones, without reading outside the
// table.
u16 KeyMapRow(i32 vk) { return vk >= 0 && vk < 256 ? g_key_map[static_cast<size_t>(vk)] : 0; }

void SetSpaceKeyRole(i32 role) {
  if (role == 1) g_key_map[VK_SPACE] = kKeyOwn | kKeyEraseSpace;
  else if (role == 0) g_key_map[VK_SPACE] = kDecideRow;
}

}  // namespace quenor
