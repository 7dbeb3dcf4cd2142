// Helpers of the files tests: a fresh temporary folder, file writing, and a clean files layer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "files/accessors.h"
#include "files/archive.h"
#include "files/env.h"
#include "platform/box.h"
#include "platform/exit.h"
#include "platform/hostpath.h"
#include "platform/settings_store.h"

namespace quenor::testing_files {

inline std::string MakeTempDir(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("quenor-files-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadAll(FILE* f, size_t n) {
  std::string s(n, '\0');
  size_t got = std::fread(s.data(), 1, n, f);
  s.resize(got);
  return s;
}

// A test with its own folder as the engine's current folder, no sets, a scripted box backend,
// empty env and settings under the folder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("t");
    SetEngineCurrentDir(dir_);
    ResetArchiveSetsForTests();
    SetEnvTextForTests("");
    ResetAccessorsForTests();
    SetSettingsRootsForTests(dir_ + "/config", dir_ + "/machine");
    boxes_.Clear();
    SetBoxBackend(&boxes_);
    SetMainThreadToCurrent();
  }
  void TearDown() override {
    SetBoxBackend(nullptr);
    ResetArchiveSetsForTests();
    SetSettingsRootsForTests("", "");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }

  std::string dir_;
  ScriptedBoxBackend boxes_;
};

}  // namespace quenor::testing_files
