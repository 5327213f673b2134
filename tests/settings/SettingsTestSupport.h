/*
 * Byte-exact file helpers for the settings tests: reads and writes use binary mode, so line breaks
 * and byte-order marks pass through unchanged, and folder listings come back sorted for stable
 * comparison.
 */
#pragma once
// File helpers of the settings tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tw::test::settings {

inline std::string ReadFileText(const std::filesystem::path &AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::filesystem::path &AFile, const std::string &AText) {
  std::ofstream(AFile, std::ios::binary) << AText;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path &AFolder) {
  std::vector<std::string> names;
  // Only direct entries are listed; sorting removes any dependence on the order the file system
  // returns them in.
  for (const auto &entry : std::filesystem::directory_iterator(AFolder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace tw::test::settings
