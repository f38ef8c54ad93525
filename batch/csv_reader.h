// CSV text as spreadsheet rows: the delimiter chosen from the first line and a
// scanner whose double quotes switch quoting on and off wherever they stand.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/spreadsheet.h"
#include "core/result.h"

namespace lumora::batch {

// The text of CSV file bytes. A file that starts with the UTF-8 byte-order
// mark, or is valid UTF-8, is read as UTF-8 (the mark dropped, bad bytes
// U+FFFD); any other file as windows-1252, which spreadsheet programs on
// German systems write.
std::string decodeCsvBytes(std::string_view bytes);

// Comma, semicolon or tab: the one counted most often in the first line
// (quoted ones included); ties in that order, and the comma when none occurs.
char chooseDelimiter(std::string_view text);

// Splits the text into rows of fields and hands each row to `onRow` in file
// order; a failure of `onRow` ends the scan. A last line without any text is
// not handed on. Fails when a row has more than kMaxColumns fields.
core::Status scanCsv(std::string_view text, const std::function<core::Status(const SheetRow&)>& onRow);

// The records of a CSV text.
core::Result<std::vector<SpreadsheetRow>> parseCsv(std::string_view text);

}  // namespace lumora::batch
