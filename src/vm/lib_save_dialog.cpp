// The save dialog of the script library: a name asked in the text-entry dialog, kept to its
// file-name part inside the engine's folder, with the overwrite question and the length rule.
#include "vm/lib_save_dialog.h"

#include <climits>
#include <cstdlib>

#include "files/archive.h"
#include "files/boxes.h"
#include "files/main_window.h"
#include "files/platform_helpers.h"
#include "platform/box.h"
#include "platform/hostpath.h"
#include "platform/host_file.h"
#include "platform/sjis.h"
#include "platform/text_entry.h"
#include "vm/lib_calls.h"

namespace quenor {
namespace {

constexpr size_t kPathBufferMax = 259;  // the dialog's 260-byte path buffer

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

bool IsInsideFolder(const std::string& host_path, const std::string& host_folder) {
  const std::string folder = RealPath(host_folder);
  if (folder.empty()) return false;
  // The file may not exist yet: its folder is what must lie inside.
  std::string path = RealPath(host_path);
  if (path.empty()) {
    const size_t slash = host_path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string parent = RealPath(slash == 0 ? "/" : host_path.substr(0, slash));
    if (parent.empty()) return false;
    path = parent + host_path.substr(slash);
  }
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::optional<std::string> AskSavePath(const TSaveRequest& request) {
  TextEntryRequest entry;
  entry.caption = request.caption;
  entry.prompt = SJ("ファイル名:");
  // Only a name is offered and taken: a default or an answer with folders (or "..") can never
  // aim the file outside the folder.
  entry.initial = std::string(FileNamePart(request.default_name));
  entry.initial.resize(SjisCutLength(entry.initial, kPathBufferMax));
  entry.max_bytes = kPathBufferMax;
  entry.can_cancel = true;
  RunPreDialogHook();
  EnableIme();
  std::optional<std::string> result;
  for (;;) {
    const std::optional<std::string> answer = AskTextEntry(entry);
    if (!answer) break;
    std::string name(FileNamePart(*answer));
    if (name.empty() || name == "." || name == "..") break;
    if (name.find('.') == std::string::npos && !request.extension.empty()) name += "." + request.extension;
    if (name.size() >= kSaveNameLimit) {
      ShowErrorBox(SJ("ファイル名が長すぎます"));
      if (request.refuse_long) break;
    }
    const std::optional<std::string> path = ResolveHostPathForWrite(name, request.folder);
    if (!path || !IsInsideFolder(*path, request.folder)) {
      ShowErrorBox(SJ("エラーです"));
      break;
    }
    HostFileInfo info;
    if (StatHostPath(*path, &info)) {
      const int r = ShowBox(FormatText(SJ("%s は既に存在します。\n上書きしますか？"), {name}), request.caption,
                            kBoxYesNo | kBoxIconWarning);
      if (r != kBoxResultYes) {
        entry.initial = name;
        continue;
      }
    }
    result = *path;
    break;
  }
  DisableIme();
  GetLibraryServices().reset_input_state();
  return result;
}

}  // namespace quenor
