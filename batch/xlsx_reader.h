// XLSX workbooks as spreadsheet rows: the first worksheet, with shared and
// inline strings, booleans and every other cell as the file stores it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/spreadsheet.h"
#include "core/result.h"

namespace lumora::batch {

inline constexpr std::string_view kNoSheetMessage = "Keine Tabelle in der XLSX-Datei gefunden.";
inline constexpr std::string_view kNotAnXlsxArchiveMessage =
    "Die Datei ist kein lesbares XLSX-Archiv. Bitte die Tabelle in der Tabellenkalkulation erneut als .xlsx speichern.";
inline constexpr std::string_view kXlsxTooLargeMessage =
    "Die XLSX-Datei ist entpackt größer als 256 MiB. Bitte die Tabelle auf mehrere Dateien aufteilen.";

// The records of the workbook's first worksheet. Fails when the bytes are no
// readable ZIP archive, when no sheet part is found, or at the size bounds.
core::Result<std::vector<SpreadsheetRow>> parseXlsx(std::string_view bytes);

// Resolves the _xHHHH_ escapes of Office Open XML string values in one pass
// ("_x000D_" is a carriage return, "_x005F_" an underscore); an escaped
// surrogate pair gives its character, a lone surrogate U+FFFD.
std::string decodeOoxmlEscapes(std::string_view text);

}  // namespace lumora::batch
