// Test support: spreadsheet records as plain pairs, easy to compare and print.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "batch/spreadsheet.h"

namespace lumora::testing {

using Record = std::vector<std::pair<std::string, std::string>>;

inline std::vector<Record> records(const std::vector<batch::SpreadsheetRow>& rows) {
  std::vector<Record> out;
  for (const auto& row : rows) {
    Record record;
    for (size_t i = 0; i < row.size(); ++i) record.emplace_back(row.name(i), row.value(i));
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace lumora::testing
