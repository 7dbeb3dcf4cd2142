// Hotspots of a script thread: the list, the frame's handlers and focus, and one pass of
// hotspot input (focus movement, key characters, wheel, decide, cancel, extra, hover).
#include "shell/hotspot.h"

#include <algorithm>
#include <cstdlib>

#include "files/memory.h"
#include "shell/call_args.h"
#include "shell/input.h"
#include "shell/pointer.h"
#include "vm/dispatch.h"
#include "vm/script_clock.h"
#include "vm/thread.h"

namespace quenor {
namespace {

// A candidate must be nearer than this, so a hotspot 9999 or more away is never reached by a
// direction key.
constexpr i32 kNoDistance = 9999;
constexpr i32 kSecondPassMargin = 16;

bool g_pointer_on_next_poll = false;  // set by hotspot_clear
i32 g_next_serial = 1;

i32 NextSerial() {
  const i32 s = g_next_serial;
  // Wraps to 1 and not 0, since 0 in a frame word means no hotspot.
  g_next_serial = g_next_serial == 0x7FFFFFFF ? 1 : g_next_serial + 1;
  return s;
}

THotspot* Head(TScriptThread* t) { return static_cast<THotspot*>(t->hotspot_list); }

// The hotspot a frame word names; null when it is none or no longer in the list.
THotspot* BySerial(TScriptThread* t, i32 serial) {
  if (serial == 0) return nullptr;
  // Frames keep serials and not pointers, so a word left over from a freed list finds nothing here
  // instead of reaching released memory.
  for (THotspot* h = Head(t); h; h = h->next)
    if (h->serial == serial) return h;
  return nullptr;
}

i32 SerialOf(const THotspot* h) { return h ? h->serial : 0; }

// Takes a point relative to the thread's origin. The right and bottom edges are outside: x 10 with
// w 5 covers 10 to 14, and a zero size contains nothing.
bool Contains(const THotspot& h, i32 x, i32 y) { return h.x <= x && x < h.x + h.w && h.y <= y && y < h.y + h.h; }

// Moves the recorded pointer onto the centre of a hotspot and answers that point.
void PointAtCentre(const TScriptThread* t, const THotspot& h, i32* px, i32* py) {
  *px = t->hotspot_origin_x + h.x + h.w / 2;
  *py = t->hotspot_origin_y + h.y + h.h / 2;
  // Callers pass px and py of the poll, while rx and ry keep the old position. Hover therefore
  // enters the hotspot on a later pass, not on the one that moved the pointer.
  SetPointerPosition(*px, *py);
}

// The rectangle is passed as stored, relative to the hotspot origin.
void CallWithRect(u32 key, const THotspot& h) {
  const i32 v[5] = {h.id, h.x, h.y, h.w, h.h};
  QueueScriptCallback(key, 5, v);
}

void CallWithPoint(u32 key, i32 x, i32 y) {
  const i32 v[2] = {x, y};
  QueueScriptCallback(key, 2, v);
}

enum class TDirection { kNone, kUp, kDown, kLeft, kRight };

TDirection DirectionOfKey(i32 k) {
  switch (k) {
    case VK_UP:
    case VK_NUMPAD8: return TDirection::kUp;
    case VK_DOWN:
    case VK_NUMPAD2: return TDirection::kDown;
    case VK_LEFT:
    case VK_NUMPAD4: return TDirection::kLeft;
    case VK_RIGHT:
    case VK_NUMPAD6: return TDirection::kRight;
    default: return TDirection::kNone;
  }
}

// Distance from F to c in the direction, or 0 when c does not qualify in this pass.
i32 DirectionalDistance(const THotspot& f, const THotspot& c, TDirection dir, bool second_pass) {
  const bool vertical = dir == TDirection::kUp || dir == TDirection::kDown;
  if (!second_pass) {
    const i32 overlap = vertical ? std::min(f.x + f.w, c.x + c.w) - std::max(f.x, c.x)
                                 : std::min(f.y + f.h, c.y + c.h) - std::max(f.y, c.y);
    const i32 half_f = vertical ? f.w / 2 : f.h / 2;
    const i32 half_c = vertical ? c.w / 2 : c.h / 2;
    // The first pass wants the two to share more than half of either one's extent across the
    // direction. For a vertical move from x 0, w 100 to a candidate at x 60, w 80 the overlap is
    // 40, not above 50 or 40, so it fails; at x 59 the overlap is 41 and it passes.
    if (!(overlap > half_f || overlap > half_c)) return 0;
  }
  // Distances run between top or left edges. The second pass drops the overlap rule but asks for
  // more than 16 pixels: going down from y 100, a candidate at 116 gives 0 and one at 117 gives
  // 17.
  const i32 margin = second_pass ? kSecondPassMargin : 0;
  switch (dir) {
    case TDirection::kDown: return c.y > f.y + margin ? c.y - f.y : 0;
    case TDirection::kUp: return c.y < f.y - margin ? f.y - c.y : 0;
    case TDirection::kRight: return c.x > f.x + margin ? c.x - f.x : 0;
    case TDirection::kLeft: return c.x < f.x - margin ? f.x - c.x : 0;
    case TDirection::kNone: break;
  }
  return 0;
}

THotspot* NearestInDirection(TScriptThread* t, const THotspot& f, TDirection dir) {
  // The second pass runs only when the first finds nothing, so a well-aligned hotspot wins over a
  // nearer one off to the side. On equal distance the earlier in the list stays.
  for (bool second : {false, true}) {
    THotspot* best = nullptr;
    i32 best_d = kNoDistance;
    for (THotspot* c = Head(t); c; c = c->next) {
      // A zero key word keeps a hotspot out of direction-key movement. Others that share the
      // focused one's id are skipped along with it.
      if (c->key_word == 0 || c->id == f.id) continue;
      const i32 d = DirectionalDistance(f, *c, dir, second);
      if (d != 0 && d < best_d) {
        best = c;
        best_d = d;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// Working state of one PollHotspots pass. The steps pass input on by changing it, as KeyCharacters
// does by raising decide, while writes through words stay in the frame for later passes.
struct TPoll {
  TScriptThread* t;
  i32* words;  // the current frame's hotspot words
  i32 px, py;  // pointer, game coordinates
  i32 rx, ry;  // relative to the origin, as read at the start
  bool decide, cancel, extra;
  i32 key;
  bool active;
};

// Runs only while the pointer is inactive. A lost focus is restored from the remembered hotspot,
// or else from the first with a negative key word, and a direction key in the same pass already
// moves on from there.
void KeyboardFocus(TPoll& p) {
  THotspot* focused = BySerial(p.t, p.words[kHotspotFocused]);
  if (!focused) {
    focused = BySerial(p.t, p.words[kHotspotRemembered]);
    if (!focused) {
      for (THotspot* h = Head(p.t); h; h = h->next)
        if (h->key_word < 0) {
          focused = h;
          p.words[kHotspotRemembered] = h->serial;
          break;
        }
    }
    p.words[kHotspotFocused] = SerialOf(focused);
    if (focused) PointAtCentre(p.t, *focused, &p.px, &p.py);
  }
  const TDirection dir = DirectionOfKey(p.key);
  if (!focused || dir == TDirection::kNone) return;
  THotspot* next = NearestInDirection(p.t, *focused, dir);
  if (!next) return;
  // Both words are set because Hover may clear the focused one when the pointer leaves; the
  // remembered one then brings the focus back.
  p.words[kHotspotFocused] = p.words[kHotspotRemembered] = next->serial;
  PointAtCentre(p.t, *next, &p.px, &p.py);
  p.words[kHotspotFocusFlag] = 1;
}

void KeyCharacters(TPoll& p) {
  // A hotspot already chosen by its character replays that key on passes without one. If nothing
  // else is entered or overlaps, one key press takes three passes: the pointer moves to the
  // centre, Hover enters the hotspot, and Decide clicks it.
  if (p.key == 0) {
    for (THotspot* h = Head(p.t); h; h = h->next)
      if (h->chosen_by_key) {
        p.key = h->key_word & 0xFF;
        break;
      }
    if (p.key == 0) return;
  }
  for (THotspot* h = Head(p.t); h; h = h->next) {
    // Only the low byte counts, so a default-focus hotspot can have a character too: -191 is
    // 0xFFFFFF41 and answers to 0x41. The first match in list order wins.
    if ((h->key_word & 0xFF) != p.key) continue;
    p.words[kHotspotFocused] = h->serial;
    p.words[kHotspotRemembered] = 0;
    PointAtCentre(p.t, *h, &p.px, &p.py);
    h->chosen_by_key = 1;
    p.words[kHotspotFocusFlag] = 1;
    // Decide needs an entered hotspot, so a key that has only just moved the pointer there does
    // not click yet.
    if (h->state != 0) p.decide = true;
    return;
  }
}

// The wheel handler takes wheel turns, the up and down keys and the erase key; true when it ran.
bool WheelHandler(TPoll& p) {
  const u32 handler = static_cast<u32>(p.words[kHotspotWheelHandler]);
  // Leaves before consuming anything, so without a handler the wheel and arrow presses stay for
  // other readers.
  if (!handler) return false;
  i32 mask = 0;
  if (ConsumePress(kInputWheelUp)) mask |= 1;
  if (ConsumePress(kInputWheelDown)) mask |= 2;
  if (ConsumePress(kInputUp)) mask |= 8;
  if (ConsumePress(kInputDown)) mask |= 16;
  if (ConsumePress(kInputEraseSpace)) mask |= 4;
  // Bits add up when several came in since the last poll: wheel up with the down key gives 1 + 16
  // = 17.
  if (!mask) return false;
  const i32 v[3] = {p.px, p.py, mask};
  QueueScriptCallback(handler, 3, v);
  return true;
}

bool Decide(TPoll& p) {
  if (!p.decide) return false;
  const i32 depth = p.t->frame_index;
  for (THotspot* h = Head(p.t); h; h = h->next) {
    // Hotspots added by an outer call frame have a smaller depth and cannot be clicked from this
    // one.
    if (h->depth < depth || h->state != 1) continue;
    // When the pass carries a key, the click also needs the keyboard to have set the focus last.
    // Otherwise the decide handler is skipped too, and cancel, extra and hover get their turn.
    if (p.key != 0 && p.words[kHotspotFocusFlag] != 1) return false;
    h->state = 2;
    const THotspot copy = *h;
    // Far outside the regions, so unless the pointer is set again first, the next Hover finds this
    // hotspot left and calls its leave function.
    SetPointerPosition(-10000, -10000);
    CallWithRect(copy.click, copy);
    return true;
  }
  if (const u32 handler = static_cast<u32>(p.words[kHotspotDecideHandler])) {
    SetPointerPosition(-10000, -10000);
    // rx and ry were read at the start of the pass, so the handler gets the real point although
    // the pointer has just been moved away.
    CallWithPoint(handler, p.rx, p.ry);
    return true;
  }
  return false;
}

bool CancelOrExtra(TPoll& p) {
  if (p.cancel) {
    if (const u32 handler = static_cast<u32>(p.words[kHotspotCancelHandler])) {
      SetPointerPosition(-10000, -10000);
      CallWithPoint(handler, p.rx, p.ry);
      return true;
    }
  }
  // Also tried when cancel was pressed but has no handler. Unlike cancel, it leaves the pointer
  // where it is.
  if (p.extra) {
    if (const u32 handler = static_cast<u32>(p.words[kHotspotExtraHandler])) {
      CallWithPoint(handler, p.rx, p.ry);
      return true;
    }
  }
  return false;
}

// Queues at most one callback a pass. Going straight from one hotspot to its neighbour gives the
// leave call in one pass and the enter call in a later one.
void Hover(TPoll& p) {
  THotspot* under = nullptr;
  // Where regions overlap, the first in the list counts as under the pointer.
  for (THotspot* h = Head(p.t); h && !under; h = h->next)
    if (Contains(*h, p.rx, p.ry)) under = h;
  bool any_inside = false;
  for (THotspot* h = Head(p.t); h; h = h->next) {
    if (h->state > 0) any_inside = true;
    if ((h->state == 1 || h->state == 2) && h != under) {
      // With the pointer inactive the focus word stays, so moving between hotspots by keyboard
      // does not lose the focus just set.
      if (p.active) p.words[kHotspotFocused] = 0;
      h->state = 0;
      h->chosen_by_key = 0;
      const THotspot copy = *h;
      CallWithRect(copy.leave, copy);
      return;
    }
  }
  // While one hotspot is entered or clicked no other can be entered, even one that overlaps it.
  if (any_inside) return;
  const i32 depth = p.t->frame_index;
  for (THotspot* h = Head(p.t); h; h = h->next) {
    if (h->depth < depth || !Contains(*h, p.rx, p.ry)) continue;
    p.words[kHotspotFocused] = h->serial;
    p.words[kHotspotRemembered] = h->key_word != 0 ? h->serial : 0;
    // Only a real pointer takes the flag from the keyboard; a hover caused by focus movement must
    // keep it, or Decide would refuse the key.
    if (p.active) p.words[kHotspotFocusFlag] = 0;
    h->state = 1;
    const THotspot copy = *h;
    CallWithRect(copy.enter, copy);
    return;
  }
}

}  // namespace

THotspot* GetThreadHotspots(const TScriptThread* t) { return static_cast<THotspot*>(t->hotspot_list); }

void FreeThreadHotspots(TScriptThread* t) {
  THotspot* h = Head(t);
  // The list is detached before its records are freed, so the thread never points at released
  // ones.
  t->hotspot_list = nullptr;
  while (h) {
    THotspot* next = h->next;
    std::free(h);
    h = next;
  }
}

void InstallHotspotThreadHook() { AddThreadResetHook(&FreeThreadHotspots); }

void PollHotspots() {
  TScriptThread* t = CurrentThread();
  if (!t) return;
  TPoll p{};
  p.t = t;
  p.words = ThreadFrame(t)->hotspot;
  p.px = GetPointerX();
  p.py = GetPointerY();
  p.rx = p.px - t->hotspot_origin_x;
  p.ry = p.py - t->hotspot_origin_y;
  p.decide = t->decide_press != 0;
  p.cancel = t->cancel_press != 0;
  p.extra = t->extra_press != 0;
  // Presses are taken once, whether or not a handler below uses them.
  t->decide_press = t->cancel_press = t->extra_press = 0;
  p.key = TakeLastKey();
  // The first poll after hotspot_clear treats the pointer as active, so the new list starts with
  // hover and not with a default keyboard focus.
  if (g_pointer_on_next_poll) {
    g_pointer_on_next_poll = false;
    SetPointerActive(1);
  }
  p.active = IsPointerActive() != 0;
  if (!p.active) KeyboardFocus(p);
  // Must come before Decide, because a key character can raise decide itself.
  KeyCharacters(p);
  // The first step that queues a callback ends the pass, so wheel goes before decide, decide
  // before cancel and extra, and hover runs only when none of them did.
  if (WheelHandler(p) || Decide(p) || CancelOrExtra(p)) return;
  Hover(p);
}

namespace {
using shell_args::Int;
using shell_args::Result;

i32 SysHotspotClear(i32, bool) {
  TScriptThread* t = CurrentThread();
  if (t) {
    FreeThreadHotspots(t);
    t->hotspot_origin_x = t->hotspot_origin_y = 0;
    i32* w = ThreadFrame(t)->hotspot;
    for (int k : {kHotspotDecideHandler, kHotspotCancelHandler, kHotspotExtraHandler, kHotspotFocused,
                  kHotspotRemembered, kHotspotFocusFlag})
      w[k] = 0;
  }
  SetSkipMode(0);
  // Wheel turns and the last key from before the clear are thrown away, so they cannot act on the
  // hotspots added next.
  ConsumePress(kInputWheelUp);
  ConsumePress(kInputWheelDown);
  ClearLastKey();
  g_pointer_on_next_poll = true;
  return Result(0);
}

i32 SysHotspotSetOrigin(i32 argc, bool) {
  if (TScriptThread* t = CurrentThread()) {
    // Hotspots already in the list move as well, since their rectangles are stored relative to
    // this origin.
    t->hotspot_origin_x = Int(argc, 1);
    t->hotspot_origin_y = Int(argc, 2);
  }
  return Result(0);
}

i32 SysHotspotAdd(i32 argc, bool) {
  TScriptThread* t = CurrentThread();
  if (!t) return Result(0);
  auto* h = static_cast<THotspot*>(AllocMemory(sizeof(THotspot)));
  if (!h) return Result(0);
  // Arguments the call does not have read as 0.
  h->id = Int(argc, 1);
  h->x = Int(argc, 2);
  h->y = Int(argc, 3);
  h->w = Int(argc, 4);
  h->h = Int(argc, 5);
  h->enter = static_cast<u32>(Int(argc, 6));
  h->leave = static_cast<u32>(Int(argc, 7));
  h->click = static_cast<u32>(Int(argc, 8));
  h->key_word = Int(argc, 9);
  h->state = 0;
  // Decide and Hover compare this with the polling frame's index, so a hotspot works for the frame
  // that added it and for outer frames, but not for deeper calls.
  h->depth = t->frame_index;
  h->chosen_by_key = 0;
  h->serial = NextSerial();
  h->next = nullptr;
  // Walks the links themselves, so an empty list needs no special case. Appending matters because
  // list order settles overlaps, equal distances and shared key characters.
  THotspot** tail = reinterpret_cast<THotspot**>(&t->hotspot_list);
  while (*tail) tail = &(*tail)->next;
  *tail = h;
  ThreadFrame(t)->hotspot[kHotspotFocusFlag] = 0;
  return Result(0);
}

i32 SysHotspotSetHandlers(i32 argc, bool) {
  if (TScriptThread* t = CurrentThread()) {
    // The handlers belong to the current call frame, not the thread. An argument left out reads as
    // 0 and removes that handler.
    i32* w = ThreadFrame(t)->hotspot;
    w[kHotspotDecideHandler] = Int(argc, 1);
    w[kHotspotCancelHandler] = Int(argc, 2);
    w[kHotspotExtraHandler] = Int(argc, 3);
    w[kHotspotWheelHandler] = Int(argc, 4);
  }
  return Result(0);
}

i32 SysHotspotPoll(i32 argc, bool drop) {
  LeavePollResult(argc, drop);
  PollHotspots();
  return 0;
}
}  // namespace

void RegisterHotspotSyscalls() {
  InstallHotspotThreadHook();
  RegisterSyscall(0x4E1EB9D0, SysHotspotClear, TSyscallKind::kPlain);
  RegisterSyscall(0xD538F7B5, SysHotspotSetOrigin, TSyscallKind::kPlain);
  RegisterSyscall(0xF8D18340, SysHotspotAdd, TSyscallKind::kPlain);
  RegisterSyscall(0xA7C6E918, SysHotspotSetHandlers, TSyscallKind::kPlain);
  RegisterSyscall(0x3A3BFB29, SysHotspotPoll, TSyscallKind::kControl);
}

void ResetHotspotsForTests() {
  g_pointer_on_next_poll = false;
  g_next_serial = 1;
}

}  // namespace quenor
