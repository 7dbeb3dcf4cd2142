// The thread's timer slack: the system's default while busy, 1 ms more while idle.
#include "platform/sleep_slack.h"

#include <sys/prctl.h>

namespace quenor {

void SetRelaxedSleeps(bool on) {
  // 0 puts the thread back to its default slack.
  prctl(PR_SET_TIMERSLACK, on ? 1000000UL : 0UL, 0, 0, 0);
}

}  // namespace quenor
