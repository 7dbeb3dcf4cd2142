// How exactly the calling thread's short sleeps end: to the timer's resolution while the
// engine is busy, or within a millisecond more while it idles (fewer wake-ups on a still screen).
#pragma once

namespace quenor {

// On: sleeps may end up to 1 ms late; off: as early as the system allows. Calling thread only.
void SetRelaxedSleeps(bool on);

}  // namespace quenor
