// Variables by name for scripts (names computed at run time), the no-op call, and opening and
// clearing archive sets from a script.
#include <string>

#include "files/archive.h"
#include "files/crc.h"
#include "platform/sjis.h"
#include "vm/lib_args.h"
#include "vm/lib_calls.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/variables.h"

namespace quenor {
namespace {

using namespace lib;

// The name as the work buffer holds it, with the scope suffix when it has none.
std::string FullName(i32 argc) { return FullVariableName(CutText(ArgText(argc, 1))); }

// Variables are looked up by key alone: eternal, then global, then the current thread's.
TValue* Lookup(const std::string& full_name) { return FindVariableByHash(ComputeCrc32(full_name)); }

template <bool kReport>
i32 SysGetVariable(i32 argc, bool) {
  const std::string name = FullName(argc);
  const TValue* v = Lookup(name);
  if (!v) {
    if (kReport) ReportScriptError(SJ("get_variable : 変数[ %s ]は存在しません"), name);
    return PushInt(0);
  }
  // A variable of another type never has its payload read as an int.
  if (v->type == kTypeInt) return PushInt(v->payload.i);
  if (v->type == kTypeFloat) return PushInt(FloatToIntTrunc(v->payload.f));
  return PushInt(0);
}

template <bool kReport>
i32 SysGetVariableText(i32 argc, bool) {
  const std::string name = FullName(argc);
  const TValue* v = Lookup(name);
  if (!v) {
    if (kReport) ReportScriptError(SJ("get_variable$ : 変数[ %s ]は存在しません"), name);
    return PushText("");
  }
  if (v->type != kTypeString || !v->payload.s) return PushText("");
  StackPushStringObj(NewStringSized(v->payload.s->text, v->payload.s->size));
  return 0;
}

i32 SysSetVariable(i32 argc, bool) {
  const std::string given = CutText(ArgText(argc, 1));
  const int scope = VariableScopeOfName(given);
  if (scope == kKindLocal) {
    ReportScriptError(SJ("set_variable : [ %s ]ローカル変数は設定できません"), given);
    return PushInt(0);
  }
  if (scope < 0) {
    ReportScriptError(SJ("set_variable : [ %s ]変数名が間違っています"), given);
    return PushInt(0);
  }
  TValue v{};
  v.hash = VariableKey(given);
  v.kind = static_cast<i16>(scope);
  TValue missing{};
  SetInt(&missing, 0);
  const TValue& value = argc >= 2 ? Arg(2) : missing;
  switch (value.type) {
    case kTypeInt:
      // Stored with its type: a variable that held a string drops it rather than keeping its
      // type over an int payload.
      SetInt(&v, value.payload.i);
      CreateVariable(v, nullptr);
      break;
    case kTypeString:
      v.type = kTypeString;
      v.payload.s = value.payload.s;
      AddRefString(v.payload.s);
      CreateVariable(v, nullptr);
      break;
    default:
      // Floats and arrays store nothing: a missing variable is created with the type's default.
      if (!FindVariable(v, nullptr)) {
        v.type = value.type;
        InitValue(&v);
        CreateVariable(v, nullptr);
      }
      break;
  }
  return PushInt(0);
}

i32 SysNop(i32, bool) { return PushInt(0); }

// The set name of a path: its file-name part without the extension.
std::string SetNameOfPath(const std::string& path) {
  std::string name(FileNamePart(path));
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

i32 SysArchiveOpen(i32 argc, bool) {
  OpenArchiveSet(SetNameOfPath(CutText(ArgText(argc, 1))).c_str(), 0);
  return PushInt(0);
}

i32 SysArchiveClose(i32 argc, bool) {
  ClearArchiveSet(SetNameOfPath(CutText(ArgText(argc, 1))).c_str());
  return PushInt(0);
}

}  // namespace

void RegisterVariableSyscalls() {
  const TLibEntry entries[] = {
      {"get_variable", SysGetVariable<true>},
      {"try_get_variable", SysGetVariable<false>},
      {"get_variable$", SysGetVariableText<true>},
      {"try_get_variable$", SysGetVariableText<false>},
      {"set_variable", SysSetVariable},
      {"nop", SysNop},
      {"archive_open", SysArchiveOpen},
      {"archive_close", SysArchiveClose},
  };
  RegisterLibEntries(entries, sizeof entries / sizeof entries[0]);
}

}  // namespace quenor
