// The hidden temporary files of unfinished batch archives
// (".NAME.part-XXXXXX" beside the archive NAME): a registry that a signal
// handler can empty when the program is ended at once, and the clean-up of
// such files that a killed run (or a power cut) left behind.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora::batch {

// How old a part file must be before a later run into its folder removes it:
// no run writes one that long without touching it.
inline constexpr std::time_t kStalePartFileSeconds = std::time_t{24} * 60 * 60;

// Notes a part file of this process; false when the registry is full (the
// file is then only removed by its writer or as a stale file). Part files
// still noted when the program exits are removed then.
bool registerPartFile(const std::string& path);
// Forgets a part file (finished, or removed by its writer).
void unregisterPartFile(const std::string& path);
// Removes every registered part file. Async-signal-safe: for a handler of a
// signal that ends the program.
void removePartFilesNow();

// Whether a file name has the form of our part files: "." NAME ".part-"
// and six letters or digits.
bool isPartFileName(std::string_view name);
// Removes the part files in `folder` that are older than a day at `now`:
// regular files of this user with our name form only. Failures are ignored.
void removeStalePartFiles(const std::filesystem::path& folder, std::time_t now);

}  // namespace lumora::batch
