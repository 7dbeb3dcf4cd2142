// Small game folders for the end-to-end tests: files written as bytes, archives packed and
// script objects assembled in the test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arcpack/arcpack.h"
#include "qasm/qasm.h"

namespace quenor::e2e {

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string Archive(int version, const std::vector<arcpack::PackFile>& files) {
  std::string bytes, error;
  EXPECT_TRUE(arcpack::BuildArchive(version, files, &bytes, &error)) << error;
  return bytes;
}

inline std::string Object(const std::string& source) {
  const qasm::AsmResult r = qasm::Assemble(source);
  EXPECT_TRUE(r.ok) << r.error;
  return std::string(r.bytes.begin(), r.bytes.end());
}

}  // namespace quenor::e2e
