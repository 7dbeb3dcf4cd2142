// A small persistent pool of worker threads for splitting one call's work into bands; the
// caller runs one part itself and waits for the rest.
#pragma once
#include <functional>

namespace quenor {

// Runs job(0) .. job(count - 1), job(0) on the calling thread and the others on pool workers
// (started on first use, kept for the life of the process), and returns when all are done.
void RunParallel(int count, const std::function<void(int)>& job);
// Number of workers started so far (they are reused, never started per call).
int CountPoolWorkers();
// Stops and joins the workers (orderly release); a later RunParallel starts them again.
void StopPoolWorkers();

}  // namespace quenor
