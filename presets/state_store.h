// The state file: the one store of the user's own templates and visibility
// list, qr-state.json in the per-user data folder. It holds one state
// document as text and is always replaced whole (temporary file, flush,
// rename), so it holds either the earlier or the new document, never a mix.
// Every program that changes it (the window, the browser front end, the
// command line) holds the lock qr-state.json.lock while it reads, changes and
// writes, so no change is lost and the document on disk is always the one of
// the change that last said it succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "presets/json_text.h"

namespace lumora::presets {

inline constexpr std::string_view kAppIdentifier = "app.lumora.qr";
inline constexpr std::string_view kStateFileName = "qr-state.json";
inline constexpr std::string_view kLockFileName = "qr-state.json.lock";
// Temporary files are qr-state.json.tmp-<process>-<random>, made anew for
// each save; the one fixed name of earlier versions was qr-state.json.tmp.
inline constexpr std::string_view kTemporaryPrefix = "qr-state.json.tmp";
inline constexpr std::string_view kInvalidUtf8Message = "stream did not contain valid UTF-8";

// The system's message for an error number followed by " (os error N)".
std::string osErrorText(int errorNumber);

class StateStore {
 public:
  // A store in `directory`, or one whose every call fails with the message
  // when the folder could not be determined.
  explicit StateStore(core::Result<std::filesystem::path> directory);

  // $XDG_DATA_HOME/app.lumora.qr when XDG_DATA_HOME is an absolute path,
  // else ~/.local/share/app.lumora.qr.
  static core::Result<std::filesystem::path> defaultDirectory();

  // The state file's path; creates the folder and its parents when missing.
  core::Result<std::filesystem::path> statePath() const;

  // The file's text, or nothing when there is no file (or it cannot be looked
  // at). Fails with the system's text when it cannot be read, and with
  // kInvalidUtf8Message when it is not UTF-8.
  core::Result<std::optional<std::string>> load() const;

  // The lock beside the state file, held until the object goes; other
  // programs (and other threads) wait for it. Not reentrant: one holder per
  // change.
  class Lock {
   public:
    explicit Lock(int fd) : fd_(fd) {}
    Lock(Lock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

   private:
    int fd_;
  };
  // Waits for the lock; creates the folder and the lock file when missing.
  core::Result<Lock> lock() const;

  // Writes `contents` unchanged to a temporary file of its own, flushes it to
  // disk and renames it over the state file, all under the lock. On failure
  // the state file is unchanged and the temporary file is gone. Temporary
  // files that an interrupted save left behind go with the next save.
  core::Status save(std::string_view contents) const;

  // Under the lock: reads the file as it is now (nothing when there is none),
  // hands it to `change` and stores the text `change` gives. A failure of
  // reading, of `change` or of the write ends the change with its message.
  using Change = std::function<core::Result<std::string>(const std::optional<std::string>& stored)>;
  core::Status update(const Change& change) const;

  // Renames the state file to qr-state.json.broken-YYYYMMDDTHHMMSSZ (UTC at
  // `nowMs`; "-2", "-3", … when that name is taken) and gives the new path.
  core::Result<std::filesystem::path> keepAside(std::int64_t nowMs) const;

 private:
  core::Result<std::optional<std::string>> loadFrom(const std::filesystem::path& path) const;
  core::Status saveLocked(const std::filesystem::path& path, std::string_view contents) const;

  core::Result<std::filesystem::path> directory_;
};

// What start-up found in the state file.
struct StartupState {
  // The state document, when the file held a JSON record.
  std::optional<Json> document;
  // Messages for the log: a file that could not be used, and where it was kept.
  std::vector<std::string> warnings;
};

// Reads the state file at start-up, under the lock. A file that is
// unreadable, not UTF-8, not JSON, or whose JSON is no record is kept aside
// before anything can overwrite it, and start-up goes on with no document. An
// empty file counts as no document.
StartupState readStartupState(const StateStore& store, std::int64_t nowMs);

}  // namespace lumora::presets
