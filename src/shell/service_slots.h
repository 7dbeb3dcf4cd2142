// The slots through which the shell reaches services of other subsystems: a set slot replaces
// the current one, and an empty slot does nothing.
#pragma once

namespace quenor::shell_slots {

// Replaces `dst` with `src` when src is set.
template <class F>
void Take(F*& dst, F* src) {
  if (src) dst = src;
}

// Calls the service when it is set.
template <class F, class... A>
void Run(F* fn, A... args) {
  if (fn) fn(args...);
}

}  // namespace quenor::shell_slots
