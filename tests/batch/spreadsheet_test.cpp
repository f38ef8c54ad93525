/*
 * Checks the spreadsheet layer: colIndex turns the letters of a cell reference into a zero-based
 * column, rowsToObjects turns sparse rows into records keyed by the header row, readSpreadsheet
 * and readSpreadsheetFile pick CSV or XLSX by the name's extension, and SpreadsheetRow::fromPairs
 * merges repeated names.
 */
#include "batch/spreadsheet.h"

#include <gtest/gtest.h>

#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace lumora::batch {
namespace {

using testing::Record;
using testing::records;

// Letters count in bijective base 26 from the start, in either case, up to the first other
// character: XFD is (24·26+6)·26+4−1 = 16383, while a leading $, a digit or a non-ASCII byte reads
// no letter and gives 0.
TEST(Spreadsheet, ColumnIndexReadsTheLeadingLetters) {
  struct Case {
    std::string reference;
    uint64_t index;
  } cases[] = {{"A1", 0}, {"Z9", 25}, {"AA1", 26}, {"AB7", 27}, {"ab7", 27}, {"XFD1048576", 16383},
               {"", 0},   {"1", 0},   {"$A$1", 0}, {"A", 0},    {"C", 2},    {"ÄB1", 0}};
  for (const auto& c : cases) EXPECT_EQ(colIndex(c.reference), c.index) << c.reference;
  EXPECT_GT(colIndex(std::string(40, 'Z')), kMaxColumns);  // saturates instead of wrapping
}

// The first row with cells is the header, and values in columns without a header cell (B and F
// here) are dropped.
TEST(Spreadsheet, GapsInTheHeaderRowDefineNoColumn) {
  const std::vector<SheetRow> rows = {
      {},                          // a row without cells
      {{0, "Firma"}, {2, "Ort"}},  // no cell in column B
      {{0, "A"}, {1, "ignored"}, {2, "Kiel"}, {5, "far right"}},
  };
  EXPECT_EQ(records(*rowsToObjects(rows)), (std::vector<Record>{{{"Firma", "A"}, {"Ort", "Kiel"}}}));

  // An empty header cell still defines a column, named by its one-based position.
  const std::vector<SheetRow> withEmptyCell = {{{0, "Firma"}, {1, ""}, {2, "Ort"}}, {{1, "x"}}};
  EXPECT_EQ(records(*rowsToObjects(withEmptyCell)),
            (std::vector<Record>{{{"Firma", ""}, {"Spalte 2", "x"}, {"Ort", ""}}}));

  // A row whose only text lies right of the header is kept, with empty values.
  const std::vector<SheetRow> outside = {{{0, "Firma"}}, {{3, "x"}}, {{0, " "}}};
  EXPECT_EQ(records(*rowsToObjects(outside)), (std::vector<Record>{{{"Firma", ""}}}));
}

TEST(Spreadsheet, TheNameDecidesTheFormat) {
  // Only the last extension counts, in any letter case.
  EXPECT_EQ(records(*readSpreadsheet("liste.CSV", "Ort\nKiel\n")), (std::vector<Record>{{{"Ort", "Kiel"}}}));
  for (const char* name : {"liste.xls", "liste.txt", "csv", "liste.csv.txt"}) {
    auto result = readSpreadsheet(name, "Ort\nKiel\n");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.message(), kWrongFileTypeMessage);
  }
  auto notZip = readSpreadsheet("liste.XLSX", "Ort\nKiel\n");
  ASSERT_FALSE(notZip.ok());
  EXPECT_NE(notZip.message().find("XLSX"), std::string::npos);
}

TEST(Spreadsheet, FilesAreReadByPath) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "Vorlage Ä.csv").string();
  testing::writeBytes(path, "Ort;Ziel\nK\xF6ln;x\n");
  EXPECT_EQ(records(*readSpreadsheetFile(path)), (std::vector<Record>{{{"Ort", "Köln"}, {"Ziel", "x"}}}));
  auto missing = readSpreadsheetFile((dir.path() / "fehlt.csv").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("konnte nicht gelesen werden"), std::string::npos);
}

TEST(Spreadsheet, RecordsFromPairsKeepTheFirstPlace) {
  // The repeated name keeps its first place and takes the later value.
  auto row = SpreadsheetRow::fromPairs({{"URL", "a"}, {"Ort", "b"}, {"URL", "c"}});
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row.name(0), "URL");
  EXPECT_EQ(*row.find("URL"), "c");
  EXPECT_EQ(row.find("Link"), nullptr);
}

}  // namespace
}  // namespace lumora::batch
