// A small persistent pool of worker threads for splitting one call's work into bands; the
// caller takes parts too and waits for the rest.
#pragma once
#include <functional>

namespace quenor {

// Runs job(0) .. job(count - 1) on pool workers and the calling thread, which takes parts too
// (all of them when no worker can be started), and returns when all are done. One call at a
// time (the main thread's); a job must not call it again. Workers are
// started on first use and kept. Between calls they only wait on the pool's condition, so
// the process may end at any point outside a call (the engine's exit is _exit); no exit handler
// joins them, since a forked child (a death test) would wait for threads it does not have.
void RunParallel(int count, const std::function<void(int)>& job);
// Number of workers started so far (they are reused, never started per call).
int CountPoolWorkers();
// Stops and joins the workers (orderly release); a later RunParallel starts them again.
void StopPoolWorkers();

}  // namespace quenor
