#include "batch/row_analysis.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "core/text.h"
#include "core/unicode.h"

namespace lumora::batch {
namespace {

bool isAliasOfAnyField(std::string_view key) {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (auto list :
         {std::span<const std::string_view>(kUrlAliases), std::span<const std::string_view>(kCompanyAliases),
          std::span<const std::string_view>(kStationAliases), std::span<const std::string_view>(kBranchAliases),
          std::span<const std::string_view>(kOrtAliases)}) {
      for (std::string_view alias : list) all.push_back(normalizeKey(alias));
    }
    return all;
  }();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Whether a column name such as "Standort/Bereich" joins two or more aliases
// of one field, and is not itself an alias of some field.
bool joinsAliases(std::string_view name, const std::vector<std::string>& aliasKeys) {
  if (name.find('/') == std::string_view::npos || isAliasOfAnyField(normalizeKey(name))) return false;
  size_t parts = 0;
  for (size_t start = 0; start <= name.size(); ++parts) {
    size_t end = std::min(name.find('/', start), name.size());
    const std::string key = normalizeKey(name.substr(start, end - start));
    if (key.empty() || std::find(aliasKeys.begin(), aliasKeys.end(), key) == aliasKeys.end()) return false;
    start = end + 1;
  }
  return parts >= 2;
}

// The columns one field consults in a header, in order of precedence.
class FieldColumns {
 public:
  FieldColumns(const std::vector<std::string>& names, std::span<const std::string_view> candidates) {
    std::unordered_map<std::string, size_t> lastColumnOfKey;
    std::vector<std::string> keys;
    for (size_t i = 0; i < names.size(); ++i) {
      keys.push_back(normalizeKey(names[i]));
      lastColumnOfKey[keys.back()] = i;
    }
    std::vector<std::string> aliasKeys;
    for (std::string_view alias : candidates) {
      aliasKeys.push_back(normalizeKey(alias));
      auto it = lastColumnOfKey.find(aliasKeys.back());
      if (it != lastColumnOfKey.end()) columns_.push_back(it->second);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (joinsAliases(names[i], aliasKeys)) columns_.push_back(lastColumnOfKey[keys[i]]);
    }
  }

  std::string valueIn(const SpreadsheetRow& row) const {
    for (size_t column : columns_) {
      std::string_view value = core::trim(row.value(column));
      if (!value.empty()) return std::string(value);
    }
    return {};
  }

 private:
  std::vector<size_t> columns_;
};

// The columns of all five fields for one header.
struct RowColumns {
  FieldColumns url, company, station, branch, ort;

  explicit RowColumns(const std::vector<std::string>& names)
      : url(names, kUrlAliases),
        company(names, kCompanyAliases),
        station(names, kStationAliases),
        branch(names, kBranchAliases),
        ort(names, kOrtAliases) {}
};

bool hasText(const SpreadsheetRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (!core::trim(row.value(i)).empty()) return true;
  }
  return false;
}

}  // namespace

std::string normalizeKey(std::string_view text) {
  const std::string decomposed = core::removeCombiningDiacritics(core::toNfd(core::toLowerCase(core::trim(text))));
  std::string key;
  for (char c : decomposed) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

std::string findRowValue(const SpreadsheetRow& row, std::span<const std::string_view> candidates) {
  return FieldColumns(row.names(), candidates).valueIn(row);
}

std::vector<BatchRow> analyzeRows(const std::vector<SpreadsheetRow>& rows) {
  std::vector<BatchRow> analysed;
  // Records of one file share their header, so the columns are found once.
  const std::vector<std::string>* header = nullptr;
  std::optional<RowColumns> columns;
  for (const SpreadsheetRow& row : rows) {
    if (!hasText(row)) continue;
    if (header != &row.names()) {
      header = &row.names();
      columns.emplace(row.names());
    }
    BatchRow batchRow;
    batchRow.rowNumber = static_cast<int>(analysed.size()) + 2;
    batchRow.url = columns->url.valueIn(row);
    batchRow.company = columns->company.valueIn(row);
    batchRow.station = columns->station.valueIn(row);
    batchRow.branch = columns->branch.valueIn(row);
    batchRow.ort = columns->ort.valueIn(row);
    batchRow.valid = !batchRow.url.empty();
    analysed.push_back(std::move(batchRow));
  }
  return analysed;
}

size_t validRowCount(const std::vector<BatchRow>& rows) {
  return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) { return row.valid; }));
}

namespace {

core::Result<BatchFile> analyzeRecords(const core::Result<std::vector<SpreadsheetRow>>& records,
                                       std::string_view name) {
  if (!records) return records.error();
  BatchFile file{analyzeRows(*records), {}};
  if (file.rows.empty()) return core::Error{std::string(kNoRecordsMessage)};
  const size_t valid = validRowCount(file.rows);
  file.message = valid == 0
                     ? std::string(kNoLinkMessage)
                     : std::string(name) + " lokal eingelesen · " + std::to_string(valid) + " Ziel-Link(s) bereit.";
  return file;
}

}  // namespace

core::Result<BatchFile> readBatchFile(const std::string& path) {
  return analyzeRecords(readSpreadsheetFile(path), std::filesystem::path(path).filename().string());
}

core::Result<BatchFile> readBatchBytes(std::string_view fileName, std::string_view bytes) {
  return analyzeRecords(readSpreadsheet(fileName, bytes), fileName);
}

}  // namespace lumora::batch
