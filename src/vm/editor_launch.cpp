// The editor launch: the command split into arguments, the place-holders filled in, the start.
#include "vm/editor_launch.h"

#include "files/accessors.h"
#include "files/main_window.h"
#include "files/settings.h"
#include "platform/opener.h"
#include "platform/sjis.h"
#include "vm/compile_on_demand.h"
#include "vm/script_errors.h"

namespace quenor {
namespace {

constexpr std::string_view kFilePlace = "%fn%";
constexpr std::string_view kLinePlace = "%line%";

// One pass over the bytes. `in_arg` is separate from the text so that a quoted empty argument
// counts: `ed "" x` gives three arguments, while a run of blanks gives none. A quote may open in
// the middle of an argument, and one left open runs to the end of the command.
std::vector<std::string> SplitCommand(std::string_view command) {
  std::vector<std::string> out;
  std::string arg;
  bool in_arg = false;
  bool quoted = false;
  // A CP932 trail byte is 0x40 or above, so a byte equal to the blank or the quote is a character
  // of its own.
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      in_arg = true;
    } else if (c == ' ' && !quoted) {
      if (in_arg) out.push_back(arg);
      arg.clear();
      in_arg = false;
    } else {
      arg += c;
      in_arg = true;
    }
  }
  if (in_arg) out.push_back(arg);
  return out;
}

struct Place {
  size_t arg = std::string::npos;
  size_t at = 0;
};

// The first `what` in the arguments, in order, that does not overlap the place-holder `skip`
// (of `skip_len` bytes) found before it.
Place FindPlace(const std::vector<std::string>& args, std::string_view what, const Place& skip, size_t skip_len) {
  for (size_t i = 0; i < args.size(); ++i) {
    size_t from = 0;
    for (;;) {
      const size_t at = args[i].find(what, from);
      if (at == std::string::npos) break;
      // Two half-open ranges overlap when each starts before the other ends. In "%fn%line%" the
      // file's range is 0 to 4 and "%line%" is found at 3, so it is passed over.
      const bool overlaps = i == skip.arg && at < skip.at + skip_len && skip.at < at + what.size();
      if (!overlaps) return {i, at};
      from = at + 1;
    }
  }
  // The default `arg` is npos, which equals no argument index, so the caller makes no cut for it.
  return {};
}

}  // namespace

std::vector<std::string> BuildEditorArguments(std::string_view command, const std::string& file, i32 line) {
  std::vector<std::string> args = SplitCommand(command);
  const Place fn = FindPlace(args, kFilePlace, {}, 0);
  const Place ln = FindPlace(args, kLinePlace, fn, fn.arg == std::string::npos ? 0 : kFilePlace.size());
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    // Cut points of this argument: the place-holders in it, in order.
    struct Cut {
      size_t at, len;
      std::string with;
    };
    std::vector<Cut> cuts;
    if (fn.arg == i) cuts.push_back({fn.at, kFilePlace.size(), file});
    if (ln.arg == i) cuts.push_back({ln.at, kLinePlace.size(), std::to_string(line)});
    // The loop below moves `pos` forward, so the cuts must ascend; "%line%:%fn%" would otherwise
    // start with the later one.
    if (cuts.size() == 2 && cuts[1].at < cuts[0].at) std::swap(cuts[0], cuts[1]);
    std::string text;
    size_t pos = 0;
    for (const Cut& c : cuts) {
      // Converted piece by piece, because `file` is UTF-8 already and must not go through the
      // CP932 conversion.
      text += Cp932ToUtf8(std::string_view(args[i]).substr(pos, c.at - pos));
      text += c.with;
      pos = c.at + c.len;
    }
    text += Cp932ToUtf8(std::string_view(args[i]).substr(pos));
    out.push_back(std::move(text));
  }
  return out;
}

void OpenEditorAtLine(std::string_view object_name, i32 line) {
  if (IsQuietErrorMode()) return;
  std::string command = ReadSettingString(GetRegGlobal(), GetRegLocal(), kEditorSetting, "");
  command.resize(SjisCutLength(command, kEditorCommandMax));
  if (command.empty() || command == "none") return;
  const TObjectSource s = LocateObjectSource(object_name);
  if (s.object.empty()) return;
  std::string file = s.source;
  if (file.empty()) {
    // Named after the object as it lies on disk.
    std::string stem = s.object.substr(s.object.find_last_of('/') + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.resize(dot);
    file = s.folder + "/" + stem + ".qns";
  }
  const std::vector<std::string> args = BuildEditorArguments(command, file, line);
  if (args.empty()) return;
  // Comes after the last early return, so a call that starts no editor leaves the display alone.
  RunLeaveFullScreenHook();
  SpawnProgram(args);
}

}  // namespace quenor
