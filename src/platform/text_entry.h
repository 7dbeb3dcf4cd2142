// The one-line text-entry dialog: the interface its backends implement, the headless default and
// the scripted backend of the tests. Texts are CP932 at this interface.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quenor {

struct TextEntryRequest {
  std::string caption;   // window caption
  std::string prompt;    // the static text above the field
  std::string initial;   // the field's text when the dialog opens
  size_t max_bytes = 2047;  // longest answer in CP932 bytes (never a split character)
  bool can_cancel = false;  // a Cancel button (Esc) besides OK
};

// A way of asking. Answers the entered text (CP932, at most max_bytes), or nothing when the
// dialog was cancelled (only when can_cancel).
class TextEntryBackend {
 public:
  virtual ~TextEntryBackend() = default;
  virtual std::optional<std::string> Ask(const TextEntryRequest& request) = 0;
};

// Installs the backend (null: the headless one, which writes the prompt to stderr and answers
// as a player who presses OK at once, or Cancel where there is one). Not owned.
void SetTextEntryBackend(TextEntryBackend* backend);
// Asks through the current backend; the answer is cut to max_bytes on a character boundary.
std::optional<std::string> AskTextEntry(const TextEntryRequest& request);

// The tests' backend: records every request and answers from a queue (the headless answer when
// it is empty).
class ScriptedTextEntryBackend : public TextEntryBackend {
 public:
  std::optional<std::string> Ask(const TextEntryRequest& request) override;
  void PushAnswer(std::optional<std::string> cp932);
  std::vector<TextEntryRequest> requests;

 private:
  std::deque<std::optional<std::string>> answers_;
};

// What the headless backend answers.
std::optional<std::string> HeadlessTextEntryAnswer(const TextEntryRequest& request);

}  // namespace quenor
