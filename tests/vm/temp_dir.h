// A fresh temporary folder of the test's own (other checkouts run the same tests at once).
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quenor {

inline std::filesystem::path MakeTestDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path() / (prefix + "-unmade");
  return pattern;
}

}  // namespace quenor
