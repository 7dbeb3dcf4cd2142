// The quenor executable: runs the game in the folder named on the command line.
#include <cstdio>

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  std::fprintf(stderr,
               "quenor: cannot run the game in \"%s\" yet: the application shell (start-up, run loop,\n"
               "window and input), the graphics presenter, audio and movies are not built yet.\n",
               folder);
  return 2;
}
