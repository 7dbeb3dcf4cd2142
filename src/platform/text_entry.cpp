// The text-entry dialog's backend slot, its headless answer and the scripted test backend.
#include "platform/text_entry.h"

#include <atomic>
#include <cstdio>

#include "platform/sjis.h"

namespace quenor {
namespace {

// Routes a text question to the installed backend, or to the headless answer when the slot is
// null, then makes the reply fit the request. The slot is an atomic raw pointer, so an installed
// backend must outlive its use.
std::atomic<TextEntryBackend*> g_backend{nullptr};

}  // namespace

std::optional<std::string> HeadlessTextEntryAnswer(const TextEntryRequest& request) {
  std::fprintf(stderr, "[%s] %s: %s\n", Cp932ToUtf8(request.caption).c_str(), Cp932ToUtf8(request.prompt).c_str(),
               Cp932ToUtf8(request.initial).c_str());
  std::fflush(stderr);
  if (request.can_cancel) return std::nullopt;
  return request.initial;
}

void SetTextEntryBackend(TextEntryBackend* backend) { g_backend.store(backend); }

std::optional<std::string> AskTextEntry(const TextEntryRequest& request) {
  TextEntryBackend* b = g_backend.load();
  std::optional<std::string> answer = b ? b->Ask(request) : HeadlessTextEntryAnswer(request);
  // The cut applies to headless and scripted answers too, so backends need not agree on the limit.
  if (answer) answer->resize(SjisCutLength(*answer, request.max_bytes));
  // A caller that offers no Cancel gets a string even if the backend answered nothing.
  if (!request.can_cancel && !answer) answer = std::string();
  return answer;
}

std::optional<std::string> ScriptedTextEntryBackend::Ask(const TextEntryRequest& request) {
  // Recorded before the queue is checked, so requests answered headlessly are logged as well. A
  // queued nullopt plays a cancel.
  requests.push_back(request);
  if (answers_.empty()) return HeadlessTextEntryAnswer(request);
  std::optional<std::string> a = answers_.front();
  answers_.pop_front();
  return a;
}

void ScriptedTextEntryBackend::PushAnswer(std::optional<std::string> cp932) { answers_.push_back(std::move(cp932)); }

}  // namespace quenor
