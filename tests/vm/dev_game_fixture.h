// Set-up for the development-feature tests: a game folder of the test's own (with a blank and
// quotes in its name) as base and current folder, a settings store in the test's folder, and
// small file and process helpers.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/accessors.h"
#include "files/archive.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"
#include "vm_fixture.h"

namespace quenor::vmtest {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// A process that has not ended (a zombie has).
inline bool Running(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

class DevGameTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    game_ = root_ / "it's \"my\" game";
    std::filesystem::create_directories(game_ / "scenario");
    std::filesystem::create_directories(root_ / "config");
    SetSettingsRootsForTests((root_ / "config").string(), (root_ / "machine").string());
    old_dir_ = GetEngineCurrentDir();
    SetEngineCurrentDir(game_.string());
    ASSERT_TRUE(SetArchiveBaseDir(game_.string().c_str()));
  }
  void TearDown() override {
    ResetArchiveSetsForTests();
    SetEngineCurrentDir(old_dir_);
    SetSettingsRootsForTests("", "");
    ResetAccessorsForTests();
    VmTest::TearDown();
  }
  // Writes an assembled object.
  void Assemble(const std::filesystem::path& out, const std::string& source) {
    qasm::AsmResult r = qasm::Assemble(source);
    ASSERT_TRUE(r.ok) << r.error;
    WriteText(out, std::string(r.bytes.begin(), r.bytes.end()));
  }

  std::filesystem::path game_;
  std::string old_dir_;
};

}  // namespace quenor::vmtest
