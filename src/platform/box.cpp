// Box backends, the scripted test backend, and posting of boxes from worker threads to the main thread.
#include "platform/box.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>

#include "platform/exit.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Writes the box to stderr and answers as if dismissed: used until a real backend is set.
class StderrBoxBackend : public BoxBackend {
 public:
  int Show(std::string_view text, std::string_view caption, u32 style) override {
    std::string t = Cp932ToUtf8(text), c = Cp932ToUtf8(caption);
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    std::fflush(stderr);
    return DefaultBoxAnswer(style);
  }
  bool ShowsOnAnyThread() const override { return true; }
};

// A box or an abort request waiting for the main thread.
struct PostedBox {
  std::string text;
  std::string caption;
  u32 style = 0;
  std::function<std::string()> on_main_thread;
  void (*abort_path)() = nullptr;
  void (*task)() = nullptr;  // a task nobody waits for: the main thread runs and frees it
  int result = 0;
  bool taken = false;
  bool done = false;
};

// Immortal: worker threads may still post while the process exits.
std::mutex& Mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& Cond() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}
std::deque<PostedBox*>& Queue() {
  static std::deque<PostedBox*>* q = new std::deque<PostedBox*>;
  return *q;
}

StderrBoxBackend g_stderr_backend;
std::atomic<BoxBackend*> g_backend{nullptr};
std::atomic<u32> g_wait_ms{20000};
// Dynamic initialisation runs on the thread that starts the process, before main.
std::thread::id g_main_thread = std::this_thread::get_id();
std::mutex g_main_mutex;

BoxBackend* Backend() {
  BoxBackend* b = g_backend.load();
  return b ? b : &g_stderr_backend;
}

// Posts `p` and waits until the main thread has taken it up (true) or the wait ran out (false,
// and `p` is no longer queued).
bool PostAndWaitTaken(PostedBox* p) {
  std::unique_lock<std::mutex> lock(Mutex());
  Queue().push_back(p);
  Cond().notify_all();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_wait_ms.load());
  if (Cond().wait_until(lock, until, [p] { return p->taken; })) return true;
  auto& q = Queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (*it == p) {
      q.erase(it);
      break;
    }
  }
  return false;
}

}  // namespace

int DefaultBoxAnswer(u32 style) {
  switch (style & kBoxButtonMask) {
    case kBoxOkCancel:
    case kBoxRetryCancel: return kBoxResultCancel;
    case kBoxYesNo: return kBoxResultNo;
    default: return kBoxResultOk;
  }
}

void SetBoxBackend(BoxBackend* backend) { g_backend.store(backend); }
BoxBackend* GetBoxBackend() { return Backend(); }

bool IsMainThread() {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  return std::this_thread::get_id() == g_main_thread;
}

void SetMainThreadToCurrent() {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  g_main_thread = std::this_thread::get_id();
}

void SetPostedBoxWaitMs(u32 ms) { g_wait_ms.store(ms); }

int ShowBox(std::string_view text, std::string_view caption, u32 style,
            const std::function<std::string()>& on_main_thread) {
  if (IsMainThread()) {
    if (on_main_thread) return Backend()->Show(text, on_main_thread(), style);
    return Backend()->Show(text, caption, style);
  }
  PostedBox p;
  p.text.assign(text);
  p.caption.assign(caption);
  p.style = style;
  p.on_main_thread = on_main_thread;  // the caller waits until the box is answered or dropped
  if (!PostAndWaitTaken(&p)) {
    BoxBackend* b = Backend();
    if (b->ShowsOnAnyThread()) return b->Show(text, caption, style);
    // Nobody can ask the user: a Retry/Cancel caller tries again (and asks again) rather than
    // ending the program behind the user's back.
    if ((style & kBoxButtonMask) == kBoxRetryCancel) return kBoxResultRetry;
    return DefaultBoxAnswer(style);
  }
  std::unique_lock<std::mutex> lock(Mutex());
  Cond().wait(lock, [&p] { return p.done; });
  return p.result;
}

void ServicePostedBoxes() {
  if (!IsMainThread()) return;
  for (;;) {
    PostedBox* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(Mutex());
      if (Queue().empty()) return;
      p = Queue().front();
      Queue().pop_front();
      p->taken = true;
      Cond().notify_all();
    }
    if (p->task) {
      p->task();
      delete p;
      continue;
    }
    if (p->abort_path) RunAbortOnMainThread(p->abort_path);
    if (p->on_main_thread) p->caption = p->on_main_thread();
    int r = Backend()->Show(p->text, p->caption, p->style);
    std::lock_guard<std::mutex> lock(Mutex());
    p->result = r;
    p->done = true;
    Cond().notify_all();
  }
}

void PostMainThreadTask(void (*task)()) {
  if (!task) return;
  auto* p = new PostedBox;
  p->task = task;
  std::lock_guard<std::mutex> lock(Mutex());
  Queue().push_back(p);
  Cond().notify_all();
}

void RunAbortOnMainThread(void (*abort_path)()) {
  if (IsMainThread()) {
    if (abort_path) abort_path();
    RunExitHandlersAndExit(-1);
  }
  PostedBox p;
  p.abort_path = abort_path ? abort_path : +[] {};
  if (PostAndWaitTaken(&p)) {
    // The main thread is ending the process; give it time, never forever.
    std::unique_lock<std::mutex> lock(Mutex());
    Cond().wait_for(lock, std::chrono::milliseconds(4ull * g_wait_ms.load()), [&p] { return p.done; });
  }
  std::fflush(nullptr);
  std::_Exit(-1);
}

int ScriptedBoxBackend::Show(std::string_view text, std::string_view caption, u32 style) {
  Answer a;
  bool have = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back({std::string(text), std::string(caption), style, std::this_thread::get_id()});
    if (!answers_.empty()) {
      a = answers_.front();
      answers_.pop_front();
      have = true;
    }
  }
  if (!have) return DefaultBoxAnswer(style);
  if (a.action) return a.action(text);
  return a.result;
}

void ScriptedBoxBackend::PushAnswer(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back({result, nullptr});
}

void ScriptedBoxBackend::PushAction(int (*action)(std::string_view text)) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back({0, action});
}

std::vector<ScriptedBoxBackend::Record> ScriptedBoxBackend::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void ScriptedBoxBackend::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
  answers_.clear();
}

}  // namespace quenor
