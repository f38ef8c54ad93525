// Shared pieces of the fuzz targets: the input as lines, a scratch folder for
// the files a target has to write, and the check that stops a run when a
// promise of the code does not hold.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::fuzzing {

// The fuzzer's bytes as text.
inline std::string_view asText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The text split at each line feed; a final line feed gives an empty last line.
inline std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Stops the run with a report when `holds` is false, so that libFuzzer keeps
// the input like that of a crash.
inline void require(bool holds, const char* promise, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "== Promise broken: %s\n%.*s\n", promise, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A fresh folder below TMPDIR (scripts/fuzz.sh points it at memory), made
// once per process and removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
  // A plain pointer, never destroyed, so the clean-up at exit can still read it.
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *folder;
}

// Removes everything inside `folder`, keeping the folder.
inline void emptyFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace lumora::fuzzing
