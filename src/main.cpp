// The quenor executable: runs the game in the folder named on the command line.
#include <cstdio>

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  std::fprintf(stderr,
               "quenor: cannot run the game in \"%s\" yet.\n"
               "Built so far: archives, env file and settings, the main window's message services,\n"
               "the script VM with its system-call dispatch, pages and image readers, and mahjong.\n"
               "Not built yet: start-up and the run loop, sprites, composition and presentation,\n"
               "message text and fonts, audio and movies, input, saves, the setting dialogs, the\n"
               "general script library (message boxes, strings, text files, dates) and the debugger link.\n"
               "(The demo's scripts can be run headless with build/<preset>/tools/qrun/qrun FOLDER.)\n",
               folder);
  return 2;
}
