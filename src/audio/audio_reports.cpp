// Reports of the stream thread: a queue that the main thread empties into error boxes.
#include "audio/audio_reports.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "files/boxes.h"
#include "platform/box.h"

namespace quenor {
namespace {

// Carries error messages from any thread to the main thread, the one place where their boxes
// appear. Queueing stores both strings under the mutex and posts a drain task unless one is
// already pending. The drain pops one report at a time, so the mutex is free while a box is open.
struct Report {
  std::string format;
  std::string name;
};

struct ReportQueue {
  std::mutex mutex;
  std::deque<Report> queue;
  std::atomic<bool> task_posted{false};
};

ReportQueue& Q() {
  static ReportQueue* q = new ReportQueue;  // immortal: the stream thread may outlive main
  return *q;
}

bool Take(Report* r) {
  ReportQueue& q = Q();
  std::lock_guard lock(q.mutex);
  if (q.queue.empty()) return false;
  *r = std::move(q.queue.front());
  q.queue.pop_front();
  return true;
}

}  // namespace

void QueueAudioReport(const char* format, const char* name) {
  ReportQueue& q = Q();
  {
    std::lock_guard lock(q.mutex);
    q.queue.push_back({format ? format : "", name ? name : ""});
  }
  if (!q.task_posted.exchange(true)) PostMainThreadTask(&ServiceAudioReports);
}

void ServiceAudioReports() {
  if (!IsMainThread()) return;
  // Cleared before the drain, so a report queued while boxes are showing posts a new task instead
  // of waiting unnoticed.
  Q().task_posted.store(false);
  Report r;
  while (Take(&r)) ShowErrorBox(r.format, {r.name});
}

std::vector<std::string> TakeAudioReportsForTests() {
  std::vector<std::string> out;
  Report r;
  while (Take(&r)) out.push_back(FormatBoxText(r.format, {r.name}));
  Q().task_posted.store(false);
  return out;
}

}  // namespace quenor
