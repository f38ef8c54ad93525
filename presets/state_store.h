// The state file: the one store of the user's own templates and visibility
// list, qr-state.json in the per-user data folder. It holds one state
// document as text and is always replaced whole (temporary file, flush,
// rename), so it holds either the earlier or the new document, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_text.h"

namespace lumora::presets {

inline constexpr std::string_view kAppIdentifier = "app.lumora.qr";
inline constexpr std::string_view kStateFileName = "qr-state.json";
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

  // Writes `contents` unchanged to qr-state.json.tmp, flushes it to disk and
  // renames it over the state file. On failure the state file is unchanged.
  core::Status save(std::string_view contents) const;

  // Renames the state file to qr-state.json.broken-YYYYMMDDTHHMMSSZ (UTC at
  // `nowMs`; "-2", "-3", … when that name is taken) and gives the new path.
  core::Result<std::filesystem::path> keepAside(std::int64_t nowMs) const;

 private:
  core::Result<std::filesystem::path> directory_;
};

// What start-up found in the state file.
struct StartupState {
  // The state document, when the file held a JSON record.
  std::optional<Json> document;
  // Messages for the log: a file that could not be used, and where it was kept.
  std::vector<std::string> warnings;
};

// Reads the state file at start-up. A file that is unreadable, not UTF-8, not
// JSON, or whose JSON is no record is kept aside before anything can
// overwrite it, and start-up goes on with no document. An empty file counts
// as no document.
StartupState readStartupState(const StateStore& store, std::int64_t nowMs);

}  // namespace lumora::presets
