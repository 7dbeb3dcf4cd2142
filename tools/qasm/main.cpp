// qasm: assembles a source into a ".qno" object, or disassembles an object (-d).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qasm/qasm.h"
#include "vm/object.h"

namespace {
// Reads the whole input into memory, then either prints its listing to standard output or
// assembles it and writes the object. Exit status is 2 for a bad command line, 1 for a failure and
// 0 for success.
bool ReadFile(const char* path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qasm SOURCE -o OBJECT [--key TEXT]\n"
               "       qasm -d OBJECT [--key TEXT]\n"
               "--key gives the scrambling setting text (default: the engine's own).\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* key_text = nullptr;
  bool dis = false;
  for (int i = 1; i < argc; ++i) {
    // An option that lacks its value falls through to the '-' test below and ends in the usage
    // text. Of several inputs, the last one counts.
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--key") && i + 1 < argc) key_text = argv[++i];
    else if (!std::strcmp(argv[i], "-d")) dis = true;
    else if (argv[i][0] == '-') return Usage();
    else in = argv[i];
  }
  if (!in || (!dis && !out)) return Usage();
  quenor::u8 key[1024];
  // Stays null without --key, which leaves the choice of key to the library.
  const quenor::u8* k = nullptr;
  if (key_text) {
    quenor::BuildScrambleKey(key_text, key);
    k = key;
  }
  std::string text;
  if (!ReadFile(in, &text)) {
    std::fprintf(stderr, "qasm: cannot read %s\n", in);
    return 1;
  }
  if (dis) {
    const std::string listing =
        quenor::qasm::DisassembleObject(reinterpret_cast<const quenor::u8*>(text.data()), text.size(), k);
    std::cout << listing;
    // A file the loader refuses is listed with the reason and fails the command.
    return listing.rfind("; not an object", 0) == 0 ? 1 : 0;
  }
  quenor::qasm::AsmResult r = quenor::qasm::Assemble(text, k);
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", in, r.error.c_str());
    return 1;
  }
  // Opened only after assembly has succeeded, so a source with errors does not truncate an
  // existing object.
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  // A failed open also leaves the stream in a failed state, so it is reported here too.
  if (!f) {
    std::fprintf(stderr, "qasm: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
