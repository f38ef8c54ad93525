#include "batch/part_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace lumora::batch {
namespace {

// A slot holds a path while `state` is kFull. A writer claims a free slot
// (kFree → kWriting), copies the path, then publishes it; the handler only
// reads full slots, so it never sees half a path.
enum : int { kFree = 0, kWriting = 1, kFull = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::array<Slot, 64> slots;

}  // namespace

bool registerPartFile(const std::string& path) {
  // A program that ends while a run is still writing (the window or the
  // server closed mid-run) removes the part file on its way out too.
  static const bool atExit = std::atexit(removePartFilesNow) == 0;
  (void)atExit;
  if (path.size() >= PATH_MAX) return false;
  for (Slot& slot : slots) {
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kFull, std::memory_order_release);
    return true;
  }
  return false;
}

void unregisterPartFile(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kFull && path == slot.path) {
      slot.state.store(kFree, std::memory_order_release);
      return;
    }
  }
}

void removePartFilesNow() {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kFull) ::unlink(slot.path);
  }
}

bool isPartFileName(std::string_view name) {
  constexpr std::string_view kMarker = ".part-";
  constexpr size_t kRandom = 6;  // mkstemp's XXXXXX
  if (name.size() < 1 + 1 + kMarker.size() + kRandom || name.front() != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  const auto alphanumeric = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  for (char c : random) {
    if (!alphanumeric(c)) return false;
  }
  return name.substr(name.size() - kRandom - kMarker.size(), kMarker.size()) == kMarker;
}

void removeStalePartFiles(const std::filesystem::path& folder, std::time_t now) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    if (!isPartFileName(entry.path().filename().string())) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (now - info.st_mtime > kStalePartFileSeconds) ::unlink(entry.path().c_str());
  }
}

}  // namespace lumora::batch
