// qrun: loads the script objects of a folder, runs "start" with the null host until no thread
// is left, and exits with a status a test can check.
#include <cstdio>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "files/main_window.h"
#include "platform/window.h"
#include "shell/syscall_modules.h"
#include "vm/debugger.h"
#include "vm/dispatch.h"
#include "vm/interp.h"
#include "vm/object.h"
#include "vm/script_errors.h"
#include "vm/thread.h"
#include "vm/variables.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: qrun FOLDER [--log-stdout] [--status VARIABLE] [--start NAME] [/DEBUG:PID]\n"
               "Runs NAME (default \"start\") from FOLDER until no script thread is left.\n"
               "Exit status: the int value of the global VARIABLE (with --status), else 0;\n"
               "3 when the start object has no entry function, 4 when a saved game was to be\n"
               "loaded; 2 when FOLDER cannot be used; a script error ends the run with 255 (its\n"
               "box is answered Cancel). /DEBUG:PID links to the debugger of that process\n"
               "(tools/qdbg), which holds the run at its breakpoints.\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace quenor;
  const char* folder = nullptr;
  const char* status_var = nullptr;
  const char* start = "start";
  const char* debugger = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--log-stdout")) SetDebugLogEcho(true);
    else if (!std::strcmp(argv[i], "--status") && i + 1 < argc) status_var = argv[++i];
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc) start = argv[++i];
    else if (!std::strncmp(argv[i], "/DEBUG:", 7)) debugger = argv[i];
    else if (argv[i][0] == '-') return Usage();
    else folder = argv[i];
  }
  if (!folder) return Usage();
  if (!SetArchiveBaseDir(folder)) return 2;  // it has said why
  ForceScriptErrorMode(0);
  RegisterAllSyscalls();
  // A module that registers a key twice, an unknown key or a key under the wrong kind is a
  // build mistake: say so before the script runs into the missing handler.
  if (const std::string refused = DescribeRefusedRegistrations(); !refused.empty())
    std::fprintf(stderr, "qrun: %s", refused.c_str());
  TScriptObject* obj = FetchObject(start);
  if (!obj || obj->entry_offset < 0) {
    std::fprintf(stderr, "qrun: %s has no entry function\n", start);
    return 3;
  }
  if (debugger) {
    // The link serves the debugger's messages on the main window: a window of the null
    // backend stands in for it.
    WindowDesc desc;
    desc.title = "qrun";
    desc.main = true;
    desc.visible = false;
    SetMainWindow(CreateAppWindow(desc));
    AttachDebugger(debugger);
  }
  TScriptThread* main_thread = NewScriptThread(0);
  main_thread->frames[0].ip = obj->code + obj->entry_offset;
  SelectThread(main_thread);
  i32 r = RunScriptVm();
  int status = 0;
  if (r == kRunLoadSave) status = 4;
  else if (status_var) status = GetVariableIntByName(status_var, 0);
  FreeAllThreads();
  ReleaseQuenor();
  DetachDebugger();
  return status;
}
