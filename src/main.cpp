// The quenor executable: runs the game in the folder named on the command line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/box.h"
#include "platform/hostpath.h"
#include "platform/ipc.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/startup.h"

namespace {

// Reads the command line, sets the engine's folder, brings up the SDL platform and hands over to
// WinMain. Bad arguments or a failing playback script end with status 2 and a missing display with
// 1; otherwise the status is WinMain's.
int Usage(const char* bad) {
  if (bad) std::fprintf(stderr, "quenor: %s: not a game folder\n", bad);
  std::fprintf(stderr, "usage: quenor [--env FILE] [--playback SCRIPT] [/DEBUG:PID] [GAMEFOLDER]\n");
  return 2;
}

bool IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quenor;
  TStartupOptions options;
  std::string folder;
  std::string playback;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option that needs a value but comes last falls through to the '-' test and is reported as
    // bad. Help prints the same usage text but returns 2 - 2 = 0.
    if (!std::strcmp(a, "--env") && i + 1 < argc) options.env_file = argv[++i];
    else if (!std::strcmp(a, "--playback") && i + 1 < argc) playback = argv[++i];
    else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return Usage(nullptr) - 2;
    else if (!std::strncmp(a, "/DEBUG:", 7)) options.command_line = a;  // the debugger's process
    else if (a[0] == '-' || !folder.empty() || !IsFolder(a)) return Usage(a);
    else folder = a;
  }
  // The game folder is where the game starts and stands in for the program's own folder.
  if (!folder.empty()) SetEngineCurrentDir(folder);
  // Read back after the folder is set, so both options hold the engine's form of the path, or its
  // default when no folder was given.
  options.start_dir = GetEngineCurrentDir();
  options.program_dir = options.start_dir;

  SetMainThreadToCurrent();
  CatchQuitSignals();
  if (!InstallSdlPlatform()) {
    std::fprintf(stderr, "quenor: no display can be used\n");
    return 1;
  }
  if (!playback.empty()) {
    std::string error;
    if (!InstallPlaybackScript(playback, &error)) {
      std::fprintf(stderr, "quenor: --playback: %s\n", error.c_str());
      return Usage(nullptr);
    }
  }
  OpenIpcEndpoint();
  return WinMain(options);
}
