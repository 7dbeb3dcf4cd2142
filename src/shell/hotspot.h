// Hotspots: rectangular regions of a script thread with enter, leave and click callbacks, the
// list-level handlers of a call frame, keyboard focus movement and key characters.
#pragma once
#include "platform/types.h"

namespace quenor {

struct TScriptThread;

// One region; a thread's regions form a list in insertion order (head in the thread record).
struct THotspot {
  i32 id;
  i32 x, y, w, h;        // relative to the thread's hotspot origin
  u32 enter, leave, click;  // script function keys (0: none)
  i32 state;             // 0 outside, 1 entered, 2 clicked
  i32 depth;             // the thread's frame index when it was added
  i32 key_word;          // low byte: key character; negative: the default focus
  i32 chosen_by_key;
  i32 serial;            // how the frames name it (never reused within a run)
  THotspot* next;
};

// The seven hotspot words of a call frame.
enum THotspotWord : int {
  kHotspotDecideHandler = 0,
  kHotspotCancelHandler = 1,
  kHotspotExtraHandler = 2,
  kHotspotWheelHandler = 3,
  kHotspotFocused = 4,     // serial of the focused hotspot, 0 none
  kHotspotRemembered = 5,  // serial of the focus to return to, 0 none
  kHotspotFocusFlag = 6,   // 1 when the keyboard set the focus last
};

THotspot* GetThreadHotspots(const TScriptThread* t);
// Frees every hotspot of the thread (thread reset and hotspot_clear).
void FreeThreadHotspots(TScriptThread* t);
// Makes thread resets free the hotspots.
void InstallHotspotThreadHook();

// One pass of hotspot input for the current thread (the body of hotspot_poll after its result).
void PollHotspots();

void RegisterHotspotSyscalls();

// Tests: the one-shot flag of hotspot_clear and the serial counter.
void ResetHotspotsForTests();

}  // namespace quenor
