// The file chooser's backend slot, its listing, the headless and the scripted backends.
#include "platform/file_chooser.h"

#include "platform/hostpath.h"
#include "platform/sjis.h"

namespace quenor {
namespace {

// Routes a file question to the installed backend, or to a built-in headless one when none is set,
// and lists the files a chooser would show. The headless rule sits in one function, which the
// built-in backend, the public answer function and the scripted backend with an empty queue all
// share. An open request, or a save without an initial name, counts as cancelled.
std::optional<std::string> Headless(const FileChooserRequest& r) {
  if (!r.save || r.initial_name.empty()) return std::nullopt;
  return r.initial_name;
}

class HeadlessFileChooser : public FileChooserBackend {
 public:
  std::optional<std::string> Ask(const FileChooserRequest& r) override { return Headless(r); }
};

FileChooserBackend* g_backend = nullptr;

}  // namespace

void SetFileChooserBackend(FileChooserBackend* backend) { g_backend = backend; }

std::optional<std::string> AskFileChooser(const FileChooserRequest& request) {
  static HeadlessFileChooser headless;
  std::optional<std::string> a = (g_backend ? g_backend : &headless)->Ask(request);
  // Cuts every backend's answer to the limit here; a cancelled one has nothing to cut.
  if (a) a->resize(SjisCutLength(*a, request.max_bytes));
  return a;
}

std::optional<std::string> HeadlessFileChooserAnswer(const FileChooserRequest& request) { return Headless(request); }

std::vector<std::string> ListChooserFiles(const FileChooserRequest& request) {
  std::vector<std::string> out;
  const std::string ext = "." + SjisToLower(request.extension);
  for (const HostDirEntry& e : ListHostDirEntries(request.host_folder)) {
    // The name must be longer than the extension with its dot: for "sav", "a.sav" (5 bytes against
    // 4) passes and a bare ".sav" does not.
    if (e.is_dir || e.name.size() <= ext.size()) continue;
    if (SjisToLower(e.name.substr(e.name.size() - ext.size())) == ext) out.push_back(e.name);
  }
  return out;
}

std::optional<std::string> ScriptedFileChooserBackend::Ask(const FileChooserRequest& request) {
  requests.push_back(request);
  // An empty queue differs from a queued nullopt, which is returned as a cancel.
  if (answers_.empty()) return Headless(request);
  std::optional<std::string> a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

}  // namespace quenor
