// The save dialog of the script library (text files and screen captures): the player names the
// file, which is kept in one folder the engine chose.
#pragma once
#include <optional>
#include <string>

namespace quenor {

struct TSaveRequest {
  std::string caption;         // CP932
  std::string default_name;    // CP932; only its file-name part is offered
  std::string folder;          // host folder the file goes into
  std::string extension;       // added when the chosen name has none ("txt", "bmp")
  bool refuse_long = false;    // a name of 192 bytes or more is refused (else only warned about)
};

// Names of 192 bytes or more get the "too long" box.
constexpr size_t kSaveNameLimit = 192;

// Asks for the file name (input method on, pre-dialog hook first; input state reset after),
// asking again when the file exists and the player does not want it replaced. The host path,
// or nothing when the player cancelled or the name cannot be used.
std::optional<std::string> AskSavePath(const TSaveRequest& request);

// True when `host_path` lies inside `host_folder` (both resolved through links).
bool IsInsideFolder(const std::string& host_path, const std::string& host_folder);

}  // namespace quenor
