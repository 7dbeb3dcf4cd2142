// arcpack --version N out.arc folder: packs a folder tree into an .arc archive that answers the
// same names as the tree does when the engine reads it as a folder set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arcpack.h"

int main(int argc, char** argv) {
  int version = 3;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--version") == 0) {
    version = std::atoi(argv[i + 1]);
    i += 2;
  }
  if (argc - i != 2 || version < 1 || version > 3) {
    std::fprintf(stderr, "usage: arcpack [--version 1|2|3] out.arc folder\n");
    return 2;
  }
  std::vector<quenor::arcpack::PackFile> files;
  std::vector<std::string> notes;
  std::string bytes, error;
  const bool collected = quenor::arcpack::CollectFolder(argv[i + 1], &files, &error, &notes);
  for (const std::string& n : notes) std::fprintf(stderr, "arcpack: %s\n", n.c_str());
  if (!collected ||
      !quenor::arcpack::BuildArchive(version, files, &bytes, &error) ||
      !quenor::arcpack::WriteFileAtomically(argv[i], bytes, &error)) {
    std::fprintf(stderr, "arcpack: %s\n", error.c_str());
    return 1;
  }
  std::printf("arcpack: %zu files, %zu bytes, version %d -> %s\n", files.size(), bytes.size(), version, argv[i]);
  return 0;
}
