// The persistent worker pool behind the banded scaled copy.
#include "graphics/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quenor {
namespace {
struct TPool {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> threads;
  const std::function<void(int)>* job = nullptr;
  int next = 0;      // next part to hand out
  int count = 0;     // parts of the current call
  int pending = 0;   // parts handed out or waiting, not yet finished
  bool stop = false;
};

TPool& Pool() {
  static TPool* pool = new TPool;  // never destroyed: workers may outlive static destruction
  return *pool;
}

void WorkerLoop() {
  TPool& p = Pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.wake.wait(lock, [&] { return p.stop || (p.job && p.next < p.count); });
    if (p.stop) return;
    const int part = p.next++;
    const std::function<void(int)>* job = p.job;
    lock.unlock();
    (*job)(part);
    lock.lock();
    if (--p.pending == 0) p.done.notify_all();
  }
}
}  // namespace

void RunParallel(int count, const std::function<void(int)>& job) {
  if (count <= 1) {
    if (count == 1) job(0);
    return;
  }
  TPool& p = Pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  try {
    while (static_cast<int>(p.threads.size()) < count - 1) p.threads.emplace_back(WorkerLoop);
  } catch (const std::system_error&) {
    // Fewer workers than parts: the calling thread takes the parts nobody else does.
  }
  p.job = &job;
  p.next = 0;
  p.count = count;
  p.pending = count;
  p.wake.notify_all();
  while (p.next < p.count) {
    const int part = p.next++;
    lock.unlock();
    job(part);
    lock.lock();
    --p.pending;
  }
  p.done.wait(lock, [&] { return p.pending == 0; });
  p.job = nullptr;
  p.count = 0;
}

int CountPoolWorkers() {
  TPool& p = Pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  return static_cast<int>(p.threads.size());
}

void StopPoolWorkers() {
  TPool& p = Pool();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stop = true;
    threads.swap(p.threads);
  }
  p.wake.notify_all();
  for (std::thread& t : threads) t.join();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.stop = false;
}

}  // namespace quenor
