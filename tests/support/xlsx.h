// Test support: workbooks made in the test, with the parts real producers
// write, packed by libzip with deflate like an ordinary XLSX file.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lumora::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the parts, in the order given, as bytes.
inline std::string zipOf(const Parts& parts) {
  TempDir scratch;
  const std::string path = (scratch.path() / "parts.zip").string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, text] : parts) {
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  return readBytes(path);
}

inline const std::string kSheetNamespaces =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A worksheet part around the given <row> elements.
inline std::string sheetXml(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + kSheetNamespaces +
         "><sheetData>" + rows + "</sheetData></worksheet>";
}

// A shared-string part of the given <si> elements.
inline std::string sharedStringsXml(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
         items + "</sst>";
}

// A workbook part listing <sheet> elements, and its relationships part.
inline std::string workbookXml(const std::string& sheets) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook " + kSheetNamespaces + "><sheets>" +
         sheets + "</sheets></workbook>";
}
inline std::string relationshipsXml(const std::string& relationships) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationships + "</Relationships>";
}
inline std::string worksheetRelationship(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
         target + "\"/>";
}

// The package frame every workbook has: content types and the root relationships.
inline Parts packageParts() {
  return {{"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/></Types>"},
          {"_rels/.rels", relationshipsXml("<Relationship Id=\"rId1\" "
                                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                           "officeDocument\" Target=\"xl/workbook.xml\"/>")}};
}

// A whole one-sheet workbook around the given rows (and shared strings).
inline std::string xlsxOf(const std::string& rows, const std::string& sharedItems = "") {
  Parts parts = packageParts();
  parts.emplace_back("xl/workbook.xml", workbookXml("<sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"rId1\"/>"));
  parts.emplace_back("xl/_rels/workbook.xml.rels",
                     relationshipsXml(worksheetRelationship("rId1", "worksheets/sheet1.xml")));
  parts.emplace_back("xl/worksheets/sheet1.xml", sheetXml(rows));
  if (!sharedItems.empty()) parts.emplace_back("xl/sharedStrings.xml", sharedStringsXml(sharedItems));
  return zipOf(parts);
}

}  // namespace lumora::testing
