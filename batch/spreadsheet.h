// Spreadsheets as records: CSV and XLSX files become one record per data row,
// keyed by the texts of the header row, with every cell as the text the file
// stores (nothing trimmed, no number formatting).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lumora::batch {

inline constexpr std::string_view kWrongFileTypeMessage = "Bitte eine .xlsx- oder .csv-Datei verwenden.";

// Bounds against hostile files: a small file must not make the reader take
// gigabytes. Real spreadsheets stay far below them.
inline constexpr uint64_t kMaxSheetBytes = uint64_t{256} << 20;  // file size; XLSX parts inflated in total
inline constexpr size_t kMaxDataRows = 100'000;
inline constexpr uint64_t kMaxColumns = 16'384;  // as many as a worksheet can hold (A to XFD)
inline constexpr size_t kMaxCells = 4'000'000;   // data rows × header columns
// XLSX parts are read as they inflate, and these bound the markup: the
// elements of all parts together (four per cell a sheet within the bounds
// can hold: a cell with its value, or an inline string with its text, plus
// the shared strings), how deep elements nest (real parts nest about ten
// deep), the workbook part and its relationships (a few kilobytes in real
// files; they are read whole to find the first sheet), and the text the read
// keeps (shared strings and the records' values together), so that a short
// shared string that many cells name cannot multiply itself.
inline constexpr uint64_t kMaxXmlElements = 16'000'000;
inline constexpr size_t kMaxXmlDepth = 512;
inline constexpr uint64_t kMaxWorkbookPartBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxKeptTextBytes = kMaxSheetBytes;
inline constexpr std::string_view kFileTooLargeMessage =
    "Die Datei ist größer als 256 MiB. Bitte die Tabelle auf mehrere Dateien aufteilen.";
inline constexpr std::string_view kTooManyRowsMessage =
    "Die Tabelle hat mehr als 100.000 Zeilen. Bitte die Tabelle auf mehrere Dateien aufteilen.";
inline constexpr std::string_view kTooManyColumnsMessage =
    "Die Tabelle hat mehr als 16.384 Spalten. Bitte nur die benötigten Spalten behalten.";
inline constexpr std::string_view kTooManyCellsMessage =
    "Die Tabelle hat mehr als 4.000.000 Zellen. Bitte überflüssige Spalten entfernen oder die Tabelle aufteilen.";
inline constexpr std::string_view kXlsxTooManyElementsMessage =
    "Die XLSX-Datei enthält mehr als 16.000.000 XML-Elemente. Bitte die Tabelle auf mehrere Dateien aufteilen.";
inline constexpr std::string_view kXlsxTooDeepMessage =
    "Die XLSX-Datei ist beschädigt: Elemente sind mehr als 512 Ebenen tief verschachtelt. Bitte die Tabelle in der "
    "Tabellenkalkulation erneut als .xlsx speichern.";
inline constexpr std::string_view kWorkbookTooLargeMessage =
    "Die Arbeitsmappe in der XLSX-Datei ist entpackt größer als 16 MiB. Bitte die Tabelle in der Tabellenkalkulation "
    "erneut als .xlsx speichern.";
inline constexpr std::string_view kTooMuchTextMessage =
    "Die Tabelle enthält mehr als 256 MiB Text. Bitte die Tabelle auf mehrere Dateien aufteilen.";

// One data row: an ordered map from header name to cell text, with exactly one
// entry per distinct header name in the order the names first occur. All rows
// of one read share their list of names.
class SpreadsheetRow {
 public:
  // `line`: the row's number in the file (the header row counted), 0 when unknown.
  SpreadsheetRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<std::string> values,
                 size_t line = 0);

  size_t size() const { return values_.size(); }
  const std::string& name(size_t i) const { return (*names_)[i]; }
  const std::string& value(size_t i) const { return values_[i]; }
  const std::vector<std::string>& names() const { return *names_; }
  // The value under `name`, or null when the row has no such entry.
  const std::string* find(std::string_view name) const;
  // The row's number in the file, the header row counted (0 when unknown).
  size_t line() const { return line_; }

  // Builds a row from name/value pairs as written in a table of examples;
  // a repeated name keeps its first place and takes the later value.
  static SpreadsheetRow fromPairs(const std::vector<std::pair<std::string, std::string>>& pairs);

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<std::string> values_;
  size_t line_ = 0;
};

// One row of the file before the header is applied: the cells it holds by
// column position. Positions without a cell are gaps, which differ from empty
// texts only in the header row.
struct SheetCell {
  uint64_t column = 0;
  std::string text;
};
using SheetRow = std::vector<SheetCell>;  // ascending, one cell per position

// Turns the rows of a file into records, one row at a time, so that blank
// rows are never kept and the bounds above hold while the file is read.
class RowCollector {
 public:
  // `textBudget`: the bytes of cell text the records may keep, beyond which
  // add fails with kTooMuchTextMessage.
  explicit RowCollector(uint64_t textBudget = UINT64_MAX) : textLeft_(textBudget) {}
  // Adds the next row of the file; `line` is its number in the file (0: the
  // one after the row added before, as in a CSV file where every record
  // counts). Fails with one of the bound messages.
  core::Status add(const SheetRow& row, size_t line = 0);
  // The records of all rows added so far.
  std::vector<SpreadsheetRow> finish() &&;

 private:
  std::shared_ptr<std::vector<std::string>> names_;
  std::vector<uint64_t> positions_;  // the column position of each header cell
  std::vector<size_t> slots_;        // the record entry each header cell fills
  std::vector<SpreadsheetRow> rows_;
  size_t line_ = 0;  // the number of the row added last
  uint64_t textLeft_;
};

// The records of a list of rows: blank rows are dropped, the first remaining
// row names the columns ("Spalte {n}" for an empty header cell, then trimmed),
// and each further row becomes a record.
core::Result<std::vector<SpreadsheetRow>> rowsToObjects(const std::vector<SheetRow>& rows);

// The column position of a cell reference: its leading letters read as a
// bijective base-26 number, minus 1 ("A" 0, "Z" 25, "AA" 26); a reference
// without leading letters gives 0. Very long letter runs saturate.
uint64_t colIndex(std::string_view reference);

// Reads a spreadsheet from its bytes; the name alone decides the format
// (".csv" or ".xlsx", any letter case).
core::Result<std::vector<SpreadsheetRow>> readSpreadsheet(std::string_view fileName, std::string_view bytes);
// Reads the spreadsheet file at `path` (the same as above, after the size bound).
core::Result<std::vector<SpreadsheetRow>> readSpreadsheetFile(const std::string& path);

}  // namespace lumora::batch
