// The game's registry values for scripts: ints and texts under the game's settings key, all
// stored as text.
#include "files/accessors.h"
#include "files/settings.h"
#include "platform/sjis.h"
#include "vm/compile_on_demand.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"

namespace quenor {
namespace {

using namespace lib;

// The programs the engine runs in development mode (compiler, editor) are the author's choice:
// a script's write to those values is passed over.
bool ScriptMayWrite(i32 argc) { return !IsDevelopmentProgramSetting(ArgText(argc, 1)); }

i32 SysRegWriteInt(i32 argc, bool) {
  if (ScriptMayWrite(argc)) WriteSettingInt(GetRegGlobal(), GetRegLocal(), ArgText(argc, 1).c_str(), ArgInt(argc, 2, 0));
  return PushInt(0);
}

i32 SysRegWriteStr(i32 argc, bool) {
  // The store reads a value back only when it fits its 512-byte buffer: a longer text is cut
  // to what can be read back (on a character boundary) instead of reading back as the default.
  const std::string text = CutText(ArgText(argc, 2), kRegValueMax - 1);
  if (ScriptMayWrite(argc)) WriteSettingString(GetRegGlobal(), GetRegLocal(), ArgText(argc, 1).c_str(), text.c_str());
  return PushInt(0);
}

i32 SysRegReadInt(i32 argc, bool) {
  return PushInt(ReadSettingInt(GetRegGlobal(), GetRegLocal(), ArgText(argc, 1).c_str(), ArgInt(argc, 2, 0)));
}

i32 SysRegReadStr(i32 argc, bool) {
  char buffer[kWorkTextMax + 1];
  const std::string def = ArgText(argc, 2);
  ReadSettingString(GetRegGlobal(), GetRegLocal(), ArgText(argc, 1).c_str(), def.c_str(), buffer, sizeof buffer);
  return PushText(buffer);
}

}  // namespace

void RegisterRegistrySyscalls() {
  const TLibEntry entries[] = {
      {"reg_write_int", SysRegWriteInt},
      {"reg_write_str", SysRegWriteStr},
      {"reg_read_int", SysRegReadInt},
      {"reg_read_str", SysRegReadStr},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
