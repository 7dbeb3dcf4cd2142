// The file chooser of the save and open dialogs at the platform boundary: one folder's files of
// one extension and a name field; the backends that run it (headless, scripted for tests; the
// window's one is in sdl/). Texts are CP932.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quenor {

struct FileChooserRequest {
  bool save = false;          // a save dialog (a new name may be typed) or an open dialog
  std::string caption;
  std::string filter_label;   // shown beside the list, e.g. "データ (*.sav)"
  std::string host_folder;    // the folder listed; the answer is a name in it
  std::string extension;      // without the dot; only these files are listed
  std::string initial_name;   // the name field as the dialog opens
  size_t max_bytes = 259;     // longest name in CP932 bytes
};

// A way of asking: the chosen file name (CP932, no folder), or nothing when cancelled.
class FileChooserBackend {
 public:
  virtual ~FileChooserBackend() = default;
  virtual std::optional<std::string> Ask(const FileChooserRequest& request) = 0;
};

// Installs the backend (null: the headless one, which answers the initial name of a save
// dialog and cancels an open dialog). Not owned.
void SetFileChooserBackend(FileChooserBackend* backend);
std::optional<std::string> AskFileChooser(const FileChooserRequest& request);
// The headless backend's answer.
std::optional<std::string> HeadlessFileChooserAnswer(const FileChooserRequest& request);

// The names of the folder's files with the extension (compared without case), in the folder
// listing's order.
std::vector<std::string> ListChooserFiles(const FileChooserRequest& request);

// The tests' backend: records the requests and answers from a queue (headless when empty).
class ScriptedFileChooserBackend : public FileChooserBackend {
 public:
  std::optional<std::string> Ask(const FileChooserRequest& request) override;
  void PushAnswer(std::optional<std::string> name) { answers_.push_back(std::move(name)); }
  std::vector<FileChooserRequest> requests;

 private:
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace quenor
