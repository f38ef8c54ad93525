// Joins the archives of a run's parts (BatchShard) into the archive one run
// over the whole sheet would have written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lumora::batch {

inline constexpr std::string_view kMergeNoPartsMessage = "Keine Teilarchive angegeben.";

// Copies the entries of `parts`, in the order given, into a new archive at
// `outPath`: each entry's bytes as they are (no re-compression) with its
// time; a folder that an earlier part already brought is not repeated; the
// parts' reports become one, with one heading, at the end as a single run
// writes it. Fails, leaving no file, on a part that cannot be read and on a
// file name that two parts hold (overlapping parts). Answers the number of
// entries written.
core::Result<size_t> mergeArchives(const std::vector<std::string>& parts, const std::string& outPath);

}  // namespace lumora::batch
