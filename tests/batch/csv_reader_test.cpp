#include "batch/csv_reader.h"

#include <gtest/gtest.h>

#include "tests/support/records.h"
#include "tests/support/shell.h"

namespace lumora::batch {
namespace {

using testing::Record;
using testing::records;
using Fields = std::vector<std::string>;

std::vector<Fields> scan(std::string_view text) {
  std::vector<Fields> rows;
  auto status = scanCsv(text, [&](const SheetRow& row) {
    Fields fields;
    for (const SheetCell& cell : row) fields.push_back(cell.text);
    rows.push_back(fields);
    return core::Status(core::Done{});
  });
  EXPECT_TRUE(status.ok());
  return rows;
}

std::vector<Record> read(std::string_view text) {
  auto rows = parseCsv(text);
  EXPECT_TRUE(rows.ok()) << rows.message();
  return rows.ok() ? records(*rows) : std::vector<Record>{};
}

TEST(CsvReader, DelimiterComesFromTheFirstLine) {
  struct Case {
    std::string text;
    char delimiter;
  } cases[] = {
      {"a;b;c\nx,y", ';'},      // two semicolons, no comma
      {"a,b;c\n", ','},         // one of each: the comma comes first
      {"a\tb\tc", '\t'},        // tabs only
      {"Name\nx;y;z", ','},     // nothing in the first line
      {"\"a,b\";c\n", ','},     // a quoted comma counts too
      {"a;b\r\nc,d,e,f", ';'},  // the first line ends at the line feed
      {"a;b\tc\t", '\t'},       // two tabs beat one semicolon
      {"a;b\tc", ';'},          // one each: semicolon before tab
      {"", ','},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseDelimiter(c.text), c.delimiter) << c.text;
}

TEST(CsvReader, QuotesSwitchWhereverTheyStand) {
  struct Case {
    std::string text;
    std::vector<Fields> rows;
  } cases[] = {
      {"a,\"b,c\",d", {{"a", "b,c", "d"}}},
      {"\"x\"\"y\"", {{"x\"y"}}},
      {"\"line\nbreak\",2\n", {{"line\nbreak", "2"}}},
      {"12\"3;4\"5;6", {{"123;45", "6"}}},  // semicolons chosen: the quoted one is text
      {"1\"\" 2", {{"1 2"}}},
      {"\"12\"34", {{"1234"}}},
      {"a,\"open\nrest,of\nfile", {{"a", "open\nrest,of\nfile"}}},
      {"a\r\nb\r\n", {{"a"}, {"b"}}},
      {"a\rb\nc", {{"a\rb"}, {"c"}}},  // a carriage return alone ends nothing
      {"\"a\r\"\nb", {{"a"}, {"b"}}},  // one CR before the line feed goes, quoted or not
      {"a\r\r\n", {{"a\r"}}},
      {"a,b\n\n\nc", {{"a", "b"}, {""}, {""}, {"c"}}},
      {"a\n\n", {{"a"}, {""}}},  // the blank last line is not handed on
      {"a\n\"\"", {{"a"}}},
      {"a\n \n", {{"a"}, {" "}}},
      {"\xEF\xBB\xBF"
       "a;b",
       {{"a", "b"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.rows) << c.text;
}

TEST(CsvReader, SampleFileGivesTwoRecords) {
  auto rows = read(
      "Firma,Kennung,Standort/Bereich,Ort,Ziel-Link\n"
      "Muster GmbH,4711,Zentrale,Hamburg,https://www.example.com/angebot\n"
      "Muster GmbH,4712,Service,Berlin,https://www.example.com/kontakt\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Record{{"Firma", "Muster GmbH"},
                             {"Kennung", "4711"},
                             {"Standort/Bereich", "Zentrale"},
                             {"Ort", "Hamburg"},
                             {"Ziel-Link", "https://www.example.com/angebot"}}));
  EXPECT_EQ(rows[1][4].second, "https://www.example.com/kontakt");
}

TEST(CsvReader, HeaderRowNamesTheColumns) {
  EXPECT_EQ(read("Firma;;Ort\nA;B;C\n"), (std::vector<Record>{{{"Firma", "A"}, {"Spalte 2", "B"}, {"Ort", "C"}}}));
  // Header names are trimmed, values are not; a header of spaces is the empty name.
  EXPECT_EQ(read(" Firma , \nA , B\n"), (std::vector<Record>{{{"Firma", "A "}, {"", " B"}}}));
  // Two columns named alike: one entry where the name first stands, the later value.
  EXPECT_EQ(read("Ort,Firma,Ort\nHamburg,A,Berlin\nKiel,B,\n"),
            (std::vector<Record>{{{"Ort", "Berlin"}, {"Firma", "A"}}, {{"Ort", ""}, {"Firma", "B"}}}));
  // Short rows get empty texts, long rows lose their extra fields.
  EXPECT_EQ(read("a,b,c\n1\n1,2,3,4,5\n"),
            (std::vector<Record>{{{"a", "1"}, {"b", ""}, {"c", ""}}, {{"a", "1"}, {"b", "2"}, {"c", "3"}}}));
}

TEST(CsvReader, BlankRowsAndEmptyFilesGiveNoRecords) {
  EXPECT_TRUE(read("").empty());
  EXPECT_TRUE(read("\n\n\r\n").empty());
  EXPECT_TRUE(read("Firma,Ort\n").empty());
  EXPECT_TRUE(read("Firma,Ort\n , \n,\t\n").empty());
  EXPECT_EQ(read("\n\nFirma\n\nA\n\n  \nB\n\n").size(), 2u);
  EXPECT_EQ(read("a,b\r\n1,2\r\n"), (std::vector<Record>{{{"a", "1"}, {"b", "2"}}}));
}

TEST(CsvReader, BytesThatAreNotUtf8AreReadAsWindows1252) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"M\xFCller;K\xF6ln", "Müller;Köln"},
      {"\x80 \x84Zitat\x93 \x96", "€ „Zitat“ –"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"Stra\xC3\x9F"
       "e",
       "Straße"},  // valid UTF-8 stays as it is
      {"\xEF\xBB\xBF"
       "Gr\xFC\xC3\x9F"
       "e",
       "Gr\uFFFDße"},  // with the mark it is UTF-8
      {"\xEF\xBB\xBF"
       "a",
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeCsvBytes(c.bytes), c.text);
}

TEST(CsvReader, HostileShapesAreRefused) {
  std::string wide = "a" + std::string(kMaxColumns, ',') + "\n";
  auto tooWide = parseCsv(wide);
  ASSERT_FALSE(tooWide.ok());
  EXPECT_EQ(tooWide.message(), kTooManyColumnsMessage);

  std::string tall = "Ziel\n";
  for (size_t i = 0; i <= kMaxDataRows; ++i) tall += "x\n";
  auto tooTall = parseCsv(tall);
  ASSERT_FALSE(tooTall.ok());
  EXPECT_EQ(tooTall.message(), kTooManyRowsMessage);
  tall.resize(tall.size() - 2);
  EXPECT_EQ(parseCsv(tall)->size(), kMaxDataRows);

  // A wide header with many short rows would need billions of cells.
  std::string cells = std::string(1000, ',') + "x\n";
  for (size_t i = 0; i < kMaxCells / 1000; ++i) cells += "y\n";
  auto tooManyCells = parseCsv(cells);
  ASSERT_FALSE(tooManyCells.ok());
  EXPECT_EQ(tooManyCells.message(), kTooManyCellsMessage);

  // Millions of blank lines cost nothing.
  EXPECT_TRUE(parseCsv("a\n" + std::string(5'000'000, '\n') + "b\n")->size() == 1);
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

// A CSV export as spreadsheet programs on German systems write it:
// semicolons, windows-1252, CR LF, quotes around fields that need them.
TEST(CsvReader, ExportOfAGermanSpreadsheetProgram) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "export-1252.csv").string();
  auto made = testing::runPython(R"(
import csv, sys
with open(sys.argv[1], "w", encoding="cp1252", newline="") as f:
    w = csv.writer(f, delimiter=";", lineterminator="\r\n")
    w.writerow(["Firma", "Straße", "Ziel-Link"])
    w.writerow(["Müller \"Söhne\"", "Zeile 1\r\nZeile 2", "https://www.example.com/?a=1;b=2"])
    w.writerow(["€uro", "", ""])
)",
                                 path);
  ASSERT_EQ(made.status, 0) << made.err;
  auto rows = readSpreadsheetFile(path);
  ASSERT_TRUE(rows.ok()) << rows.message();
  EXPECT_EQ(records(*rows), (std::vector<Record>{
                                {{"Firma", "Müller \"Söhne\""},
                                 {"Straße", "Zeile 1\r\nZeile 2"},
                                 {"Ziel-Link", "https://www.example.com/?a=1;b=2"}},
                                {{"Firma", "€uro"}, {"Straße", ""}, {"Ziel-Link", ""}},
                            }));
}

}  // namespace
}  // namespace lumora::batch
