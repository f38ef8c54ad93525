#include "batch/spreadsheet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "batch/csv_reader.h"
#include "batch/xlsx_reader.h"
#include "core/text.h"

namespace lumora::batch {
namespace {

// Whether the text is white space only; stops at the first other character.
bool isBlank(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!core::isWhiteSpace(core::nextCodePoint(text, pos))) return false;
  }
  return true;
}

}  // namespace

SpreadsheetRow::SpreadsheetRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<std::string> values,
                               size_t line)
    : names_(std::move(names)), values_(std::move(values)), line_(line) {}

const std::string* SpreadsheetRow::find(std::string_view name) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if ((*names_)[i] == name) return &values_[i];
  }
  return nullptr;
}

SpreadsheetRow SpreadsheetRow::fromPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto names = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> values;
  for (const auto& [name, value] : pairs) {
    auto it = std::find(names->begin(), names->end(), name);
    if (it == names->end()) {
      names->push_back(name);
      values.push_back(value);
    } else {
      values[static_cast<size_t>(it - names->begin())] = value;
    }
  }
  return SpreadsheetRow(std::move(names), std::move(values));
}

core::Status RowCollector::add(const SheetRow& row, size_t line) {
  line_ = line > 0 ? line : line_ + 1;
  bool blank = true;
  for (const SheetCell& cell : row) {
    if (cell.column >= kMaxColumns) return core::Error{std::string(kTooManyColumnsMessage)};
    if (blank && !isBlank(cell.text)) blank = false;
  }
  if (blank) return core::Done{};

  if (!names_) {
    names_ = std::make_shared<std::vector<std::string>>();
    std::unordered_map<std::string, size_t> slotOfName;
    for (const SheetCell& cell : row) {
      std::string name(core::trim(cell.text.empty() ? "Spalte " + std::to_string(cell.column + 1) : cell.text));
      auto [it, added] = slotOfName.try_emplace(name, names_->size());
      if (added) names_->push_back(std::move(name));
      positions_.push_back(cell.column);
      slots_.push_back(it->second);
    }
    return core::Done{};
  }

  if (rows_.size() >= kMaxDataRows) return core::Error{std::string(kTooManyRowsMessage)};
  if ((rows_.size() + 1) * names_->size() > kMaxCells) return core::Error{std::string(kTooManyCellsMessage)};
  std::vector<std::string> values(names_->size());
  // Header positions and row cells both ascend: one merge walk. Every header
  // column assigns its slot, so of two equally named columns the later wins,
  // even with an empty text.
  auto cell = row.begin();
  for (size_t k = 0; k < positions_.size(); ++k) {
    while (cell != row.end() && cell->column < positions_[k]) ++cell;
    if (cell != row.end() && cell->column == positions_[k]) {
      if (cell->text.size() > textLeft_) return core::Error{std::string(kTooMuchTextMessage)};
      textLeft_ -= cell->text.size();
      values[slots_[k]] = cell->text;
    } else {
      values[slots_[k]].clear();
    }
  }
  rows_.emplace_back(names_, std::move(values), line_);
  return core::Done{};
}

std::vector<SpreadsheetRow> RowCollector::finish() && { return std::move(rows_); }

core::Result<std::vector<SpreadsheetRow>> rowsToObjects(const std::vector<SheetRow>& rows) {
  RowCollector collector;
  for (const SheetRow& row : rows) {
    if (auto status = collector.add(row); !status) return status.error();
  }
  return std::move(collector).finish();
}

uint64_t colIndex(std::string_view reference) {
  constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
  uint64_t number = 0;
  for (char c : reference) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 1;
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 1;
    } else {
      break;
    }
    number = number > (kSaturated - 26) / 26 ? kSaturated : number * 26 + static_cast<uint64_t>(digit);
  }
  return number == 0 ? 0 : number - 1;
}

core::Result<std::vector<SpreadsheetRow>> readSpreadsheet(std::string_view fileName, std::string_view bytes) {
  const std::string name = core::asciiLower(fileName);
  const bool csv = name.ends_with(".csv");
  if (!csv && !name.ends_with(".xlsx")) return core::Error{std::string(kWrongFileTypeMessage)};
  if (bytes.size() > kMaxSheetBytes) return core::Error{std::string(kFileTooLargeMessage)};
  if (csv) return parseCsv(decodeCsvBytes(bytes));
  return parseXlsx(bytes);
}

core::Result<std::vector<SpreadsheetRow>> readSpreadsheetFile(const std::string& path) {
  const std::string fileName = std::filesystem::path(path).filename().string();
  const std::string name = core::asciiLower(fileName);
  if (!name.ends_with(".csv") && !name.ends_with(".xlsx")) return core::Error{std::string(kWrongFileTypeMessage)};
  const core::Error unreadable{"Die Datei „" + path + "“ konnte nicht gelesen werden."};
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return unreadable;
  if (size > kMaxSheetBytes) return core::Error{std::string(kFileTooLargeMessage)};
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return unreadable;
  return readSpreadsheet(fileName, bytes);
}

}  // namespace lumora::batch
