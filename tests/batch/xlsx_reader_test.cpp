/*
 * Checks parseXlsx and its helpers on archives that the support code builds in memory (xlsxOf,
 * zipOf, packageParts) or that Python writes to disk, comparing the rows as records. The tests
 * cover the text each cell type yields, how the first worksheet is found through the workbook and
 * its relationships, and how _xHHHH_ escapes and XML markup are read. They also cover the bounds
 * on depth, text, elements, rows and inflated size, which make hostile files fail with fixed
 * messages. The last tests run the command-line tool in its own process so that its peak memory
 * can be measured.
 */
#include "batch/xlsx_reader.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "core/text.h"
#include "tests/support/records.h"
#include "tests/support/run.h"
#include "tests/support/shell.h"
#include "tests/support/xlsx.h"

namespace lumora::batch {
namespace {

using testing::Parts;
using testing::Record;
using testing::records;

// A parse error fails the running test through EXPECT_TRUE and yields no rows, so callers can
// compare against an expected list in either case.
std::vector<Record> read(const std::string& bytes) {
  auto rows = parseXlsx(bytes);
  EXPECT_TRUE(rows.ok()) << rows.message();
  return rows.ok() ? records(*rows) : std::vector<Record>{};
}

// The t attribute is left out when type is empty, which the reader treats as a plain value.
std::string cell(const std::string& ref, const std::string& inner, const std::string& type = "") {
  return "<c r=\"" + ref + "\"" + (type.empty() ? "" : " t=\"" + type + "\"") + ">" + inner + "</c>";
}

// Shared strings are indexed from 0 (Firma to Datum, then the rich entry at 6). Every t inside an
// entry counts, phonetic rPh text included, so entry 6 reads "Rich Textph". A b cell gives TRUE or
// FALSE, numbers, dates and errors keep the text of v, and a formula cell gives its cached v
// without the f text. An index past the table (99) stays the raw number, and "1.0" names entry 1.
TEST(XlsxReader, CellsReadAsTheFileStoresThem) {
  const std::string rows =
      "<row r=\"1\">" + cell("A1", "<v>0</v>", "s") + cell("B1", "<v>1</v>", "s") + cell("C1", "<v>2</v>", "s") +
      cell("D1", "<v>3</v>", "s") + cell("E1", "<v>4</v>", "s") + cell("F1", "<v>5</v>", "s") + "</row>" +
      "<row r=\"2\">" + cell("A2", "<v>6</v>", "s") +
      cell("B2", "<is><t>Inline</t><r><t> Text</t></r></is>", "inlineStr") + cell("C2", "<v>1</v>", "b") +
      cell("D2", "<v>4711</v>") + cell("E2", "<v>0.5</v>", "n") + cell("F2", "<v>45292</v>") + "</row>" +
      "<row r=\"3\">" + cell("A3", "<f>A2</f><v>Rich Text</v>", "str") + cell("C3", "<v>0</v>", "b") +
      cell("D3", "<v>#N/A</v>", "e") + cell("E3", "<v>99</v>", "s") + cell("F3", "<v>1.0</v>", "s") + "</row>";
  const std::string shared =
      "<si><t>Firma</t></si><si><t>Text</t></si><si><t>Wahr</t></si><si><t>Zahl</t></si><si><t>Anteil</t></si>"
      "<si><t>Datum</t></si><si><r><rPr><b/></rPr><t>Rich</t></r><r><t xml:space=\"preserve\"> Text</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh></si>";
  EXPECT_EQ(read(testing::xlsxOf(rows, shared)), (std::vector<Record>{
                                                     {{"Firma", "Rich Textph"},
                                                      {"Text", "Inline Text"},
                                                      {"Wahr", "TRUE"},
                                                      {"Zahl", "4711"},
                                                      {"Anteil", "0.5"},
                                                      {"Datum", "45292"}},
                                                     {{"Firma", "Rich Text"},
                                                      {"Text", ""},
                                                      {"Wahr", "FALSE"},
                                                      {"Zahl", "#N/A"},
                                                      {"Anteil", "99"},
                                                      {"Datum", "Text"}},
                                                 }));
}

// C1 with no B1 gives column B no header, so the value 2 in B2 is lost.
TEST(XlsxReader, GapsEmptyCellsAndMissingReferences) {
  const std::string gap = "<row>" + cell("A1", "<is><t>Firma</t></is>", "inlineStr") +
                          cell("C1", "<is><t>Ort</t></is>", "inlineStr") + "</row><row>" + cell("A2", "<v>1</v>") +
                          cell("B2", "<v>2</v>") + cell("C2", "<v>3</v>") + "</row>";
  EXPECT_EQ(read(testing::xlsxOf(gap)), (std::vector<Record>{{{"Firma", "1"}, {"Ort", "3"}}}));

  const std::string empty = "<row>" + cell("A1", "<is><t>Firma</t></is>", "inlineStr") + "<c r=\"B1\" s=\"1\"/>" +
                            cell("C1", "<is><t>Ort</t></is>", "inlineStr") + "</row><row>" + cell("B2", "<v>2</v>") +
                            "</row>";
  // A self-closing header cell still defines column 2, named "Spalte 2".
  EXPECT_EQ(read(testing::xlsxOf(empty)), (std::vector<Record>{{{"Firma", ""}, {"Spalte 2", "2"}, {"Ort", ""}}}));

  const std::string noReference =
      "<row><c t=\"inlineStr\"><is><t>Ort</t></is></c></row>"
      "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>";
  // Cells without an r attribute all land in the first column, so the last one, 3, replaces 1 and
  // 2.
  EXPECT_EQ(read(testing::xlsxOf(noReference)), (std::vector<Record>{{{"Ort", "3"}}}));

  // Cells out of order, and a later cell at a taken position replacing the earlier one.
  const std::string unordered = "<row>" + cell("B1", "<v>2</v>") + cell("A1", "<v>1</v>") + "</row><row>" +
                                cell("B2", "<v>x</v>") + cell("A2", "<v>y</v>") + cell("B2", "<v>z</v>") + "</row>";
  // Columns are ordered by position, not by the order of the cells, so "1" comes before "2".
  EXPECT_EQ(read(testing::xlsxOf(unordered)), (std::vector<Record>{{{"1", "y"}, {"2", "z"}}}));

  // Empty cells of each type give what their type makes of no text: a shared
  // string reads entry 0, a boolean FALSE, the others nothing.
  const std::string typedEmpty =
      "<row>" + cell("A1", "<v>1</v>") + cell("B1", "<v>2</v>") + cell("C1", "<v>3</v>") + cell("D1", "<v>4</v>") +
      R"(</row><row><c r="A2" t="s"/><c r="B2" t="b"/><c r="C2" t="inlineStr"/><c r="D2" t="n"/></row>)";
  EXPECT_EQ(read(testing::xlsxOf(typedEmpty, "<si><t>erster</t></si>")),
            (std::vector<Record>{{{"1", "erster"}, {"2", "FALSE"}, {"3", ""}, {"4", ""}}}));
}

// An escaped underscore (_x005F_) is not decoded again, and hex digits may be of either case. A
// surrogate pair joins into one character, while a lone surrogate becomes U+FFFD. A non-hex digit,
// fewer than four digits, a missing leading underscore or an upper-case X leave the text
// unchanged.
TEST(XlsxReader, StringEscapesAreResolvedOnce) {
  struct Case {
    std::string text;
    std::string decoded;
  } cases[] = {
      {"Zeile_x000D_\nzwei", "Zeile\r\nzwei"},
      {"_x005F_x0041_", "_x0041_"},
      {"_x00e4__x00C4_", "äÄ"},
      {"_xD83D__xDE00_", "😀"},
      {"_xD83D_ und _xDE00_", "\uFFFD und \uFFFD"},
      {"_x00G1_ _x12_ x0041_ _X0041_", "_x00G1_ _x12_ x0041_ _X0041_"},
      {"ohne", "ohne"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeOoxmlEscapes(c.text), c.decoded) << c.text;

  // Escapes are decoded in shared and inline strings but not in the cached value of a str cell,
  // whose "_x0041_" stays as written and becomes a header name.
  const std::string rows = "<row>" + cell("A1", "<v>0</v>", "s") +
                           cell("B1", "<is><t>B_x005F_x0041_</t></is>", "inlineStr") +
                           cell("C1", "<v>_x0041_</v>", "str") + "</row><row>" + cell("A2", "<v>1</v>", "s") + "</row>";
  EXPECT_EQ(read(testing::xlsxOf(rows, "<si><t>A</t></si><si><t>x_x000D_</t></si>")),
            (std::vector<Record>{{{"A", "x\r"}, {"B_x0041_", ""}, {"_x0041_", ""}}}));
}

TEST(XlsxReader, CellTextsAreUtf8AndKeepTheirLastCharacter) {
  // Character references to surrogates or beyond U+10FFFF name no character.
  const std::string rows = "<row>" + cell("A1", "<is><t>Name</t></is>", "inlineStr") + "</row><row>" +
                           cell("A2", "<is><t>a&#xD800;b</t></is>", "inlineStr") + "</row><row>" +
                           cell("A3", "<v>c&#x110000;d</v>", "str") + "</row>";
  // Both data rows must come back as valid UTF-8, with U+FFFD where the bad reference stood.
  const auto references = read(testing::xlsxOf(rows));
  ASSERT_EQ(references.size(), 2u);
  for (const auto& record : references) {
    const std::string& value = record[0].second;
    EXPECT_TRUE(core::isValidUtf8(value)) << value;
    EXPECT_NE(value.find("\uFFFD"), std::string::npos) << value;
  }
  // The text on both sides of the bad reference is kept.
  EXPECT_TRUE(references[0][0].second.starts_with("a") && references[0][0].second.ends_with("b"));

  // A sheet cut off inside its last text keeps that text whole.
  Parts parts = testing::packageParts();
  // The part is added raw, without closing tags, and it ends inside the second row's t right after
  // multi-byte characters; the expected record holds that text to its last character.
  parts.emplace_back("xl/worksheets/sheet1.xml", "<worksheet " + testing::kSheetNamespaces + "><sheetData>" + "<row>" +
                                                     cell("A1", "<is><t>Ziel</t></is>", "inlineStr") + "</row><row>" +
                                                     "<c t=\"inlineStr\"><is><t>Grüße ä");
  EXPECT_EQ(read(testing::zipOf(parts)), (std::vector<Record>{{{"Ziel", "Grüße ä"}}}));
}

// Two worksheet parts differ only in their data value, 1 in sheet1.xml and 3 in sheet3.xml, so the
// value read shows which part was chosen; sheet1.xml is the path used when the workbook leads
// nowhere.
Parts workbookParts(const std::string& sheets, const std::string& relationships) {
  Parts parts = testing::packageParts();
  parts.emplace_back("xl/workbook.xml", testing::workbookXml(sheets));
  parts.emplace_back("xl/_rels/workbook.xml.rels", testing::relationshipsXml(relationships));
  parts.emplace_back("xl/worksheets/sheet1.xml",
                     testing::sheetXml("<row><c t=\"inlineStr\"><is><t>Blatt</t></is></c></row>"
                                       "<row><c><v>1</v></c></row>"));
  parts.emplace_back("xl/worksheets/sheet3.xml",
                     testing::sheetXml("<row><c t=\"inlineStr\"><is><t>Blatt</t></is></c></row>"
                                       "<row><c><v>3</v></c></row>"));
  return parts;
}

// Returns "none" when nothing was read, so a missing sheet and a wrong sheet give different
// values.
std::string firstValue(const Parts& parts) {
  auto rows = read(testing::zipOf(parts));
  return rows.empty() ? "none" : rows[0][0].second;
}

TEST(XlsxReader, TheFirstSheetIsFoundThroughTheWorkbook) {
  const std::string sheet = "<sheet name=\"Daten\" sheetId=\"1\" r:id=\"rId7\"/>";
  // A target relative to xl/, one that already starts with xl/, and one with a leading slash all
  // resolve to the same part.
  for (const char* target : {"worksheets/sheet3.xml", "xl/worksheets/sheet3.xml", "/xl/worksheets/sheet3.xml"}) {
    EXPECT_EQ(firstValue(workbookParts(sheet, testing::worksheetRelationship("rId7", target))), "3") << target;
  }
  // Nothing else resolves a path: "../" stays and leads nowhere, so sheet1 serves.
  EXPECT_EQ(firstValue(workbookParts(sheet, testing::worksheetRelationship("rId7", "../xl/worksheets/sheet3.xml"))),
            "1");
  // No matching relationship or an empty target: the default path.
  EXPECT_EQ(firstValue(workbookParts(sheet, testing::worksheetRelationship("rId8", "worksheets/sheet3.xml"))), "1");
  EXPECT_EQ(firstValue(workbookParts(sheet, testing::worksheetRelationship("rId7", ""))), "1");

  // Without the workbook's relationships part: sheet1.
  Parts withoutRelationships = workbookParts(sheet, testing::worksheetRelationship("rId7", "worksheets/sheet3.xml"));
  std::erase_if(withoutRelationships, [](const auto& part) { return part.first == "xl/_rels/workbook.xml.rels"; });
  EXPECT_EQ(firstValue(withoutRelationships), "1");

  // The id under another prefix of the relationships namespace; a look-alike namespace does not count.
  const std::string otherPrefix =
      "<sheet xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" name=\"D\" "
      "rel:id=\"rId7\"/>";
  // The prefix is resolved through its namespace URI, so rel:id counts as the relationship id.
  EXPECT_EQ(firstValue(workbookParts(otherPrefix, testing::worksheetRelationship("rId7", "worksheets/sheet3.xml"))),
            "3");
  // The same attribute under another URI is not an id, so the default sheet1 is read.
  const std::string wrongNamespace = "<sheet xmlns:rel=\"urn:other\" name=\"D\" rel:id=\"rId7\"/>";
  EXPECT_EQ(firstValue(workbookParts(wrongNamespace, testing::worksheetRelationship("rId7", "worksheets/sheet3.xml"))),
            "1");
}

// The first sheet's relationship has the chartsheet type, so the reader goes on to the second,
// hidden sheet, whose target is sheet3.xml.
TEST(XlsxReader, AChartSheetInFirstPlaceDoesNotHideTheData) {
  const std::string chartRelationship =
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" "
      "Target=\"chartsheets/sheet1.xml\"/>";
  const std::string sheets =
      "<sheet name=\"Diagramm\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"Versteckt\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>";
  Parts parts =
      workbookParts(sheets, chartRelationship + testing::worksheetRelationship("rId2", "worksheets/sheet3.xml"));
  parts.emplace_back("xl/chartsheets/sheet1.xml", "<chartsheet/>");
  EXPECT_EQ(firstValue(parts), "3");  // the hidden worksheet counts
  // With no worksheet relationship at all, the first sheet's target is taken as it is.
  Parts onlyChart = workbookParts("<sheet name=\"Diagramm\" sheetId=\"1\" r:id=\"rId1\"/>", chartRelationship);
  // The chart sheet part here holds rows (header 9, value 8), so reading 8 shows that this part
  // was parsed as the sheet.
  onlyChart.emplace_back("xl/chartsheets/sheet1.xml",
                         testing::sheetXml("<row><c><v>9</v></c></row><row><c><v>8</v></c></row>"));
  EXPECT_EQ(firstValue(onlyChart), "8");
}

// Elements are matched by their unprefixed names, so a sheet that binds the main namespace to x:
// reads as no rows rather than as an error.
TEST(XlsxReader, PrefixedElementsAreNotFound) {
  Parts parts = testing::packageParts();
  parts.emplace_back("xl/worksheets/sheet1.xml",
                     "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                     "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Ort</x:t></x:is></x:c></x:row>"
                     "<x:row><x:c><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>");
  EXPECT_TRUE(read(testing::zipOf(parts)).empty());
}

TEST(XlsxReader, BrokenWorkbooksFailWithAMessage) {
  // An archive with only the package parts has nothing at the default sheet path and no workbook
  // that leads elsewhere.
  auto noSheet = parseXlsx(testing::zipOf(testing::packageParts()));
  ASSERT_FALSE(noSheet.ok());
  EXPECT_EQ(noSheet.message(), kNoSheetMessage);

  // A folder entry at the sheet path does not count.
  auto folder = parseXlsx(testing::zipOf({{"xl/worksheets/sheet1.xml/", ""}}));
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message(), kNoSheetMessage);

  // None of these is a ZIP archive: no bytes, a local header signature followed by junk, and
  // filler with no signature at all.
  for (std::string bytes : {std::string(), std::string("PK\x03\x04 not really"), std::string(1000, 'x')}) {
    auto result = parseXlsx(bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), kNotAnXlsxArchiveMessage);
  }

  // A sheet that is not well-formed keeps what came before the fault.
  auto truncated = parseXlsx(testing::xlsxOf("<row><c><v>a</v></c></row><row><c><v>b</v></c></row><row><c><v>c"));
  ASSERT_TRUE(truncated.ok());
  EXPECT_GE(truncated->size(), 1u);
}

TEST(XlsxReader, InflationBeyondTheBoundIsRefused) {
  // A sheet that inflates to more than 256 MiB from a few hundred kilobytes.
  testing::TempDir dir;
  const std::string path = (dir.path() / "bomb.xlsx").string();
  // Each of the 257 chunks holds 1 MiB of spaces, which deflate to very little, and together they
  // push the part past 256 MiB; force_zip64=False keeps the entry's headers classic.
  auto made = testing::runPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=False) as part:
        part.write(b'<worksheet><sheetData>')
        chunk = b' ' * (1 << 20)
        for _ in range(257):
            part.write(chunk)
        part.write(b'</sheetData></worksheet>')
)",
                                 path);
  ASSERT_EQ(made.status, 0) << made.err;
  auto result = parseXlsx(testing::readBytes(path));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), kXlsxTooLargeMessage);
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

// Workbooks as two common producers write them: openpyxl (inline strings,
// a chart sheet in first place) and XlsxWriter (shared strings with escapes).
TEST(XlsxReader, WorkbooksOfRealProducers) {
  testing::TempDir temp;
  const std::string dir = temp.path().string();
  // openpyxl writes a chart sheet at position 0, an all-empty row, a value in column H, which has
  // no header, and a formula without a cached value. XlsxWriter writes Firma twice, a formula with
  // cached value 2, a string of two spaces, and a second, empty sheet.
  auto made = testing::runPython(R"(
import datetime, sys, openpyxl, xlsxwriter
dir = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Daten"
ws.append(["Firma", "Kennung", "Ort", "Ziel-Link", "Aktiv", "Datum", "Anteil", None, "Notiz"])
ws.append(["Müller & Söhne", 4711, "Köln", "https://www.example.com/a?x=1&y=2", True,
           datetime.date(2024, 1, 1), 0.5, None, "Zeile\r\nzwei"])
ws.append([None] * 9)
ws.append(["Ü", 12.0, " Kiel ", None, False, None, 1e-7, "rechts der Kopfzeile", "=1+1"])
wb.create_chartsheet("Diagramm", 0)
wb.save(dir + "/openpyxl.xlsx")

w = xlsxwriter.Workbook(dir + "/xlsxwriter.xlsx")
s = w.add_worksheet("Liste")
s.write_row(0, 0, ["Firma", "Kennung", "Notiz", "Aktiv", "Firma"])
s.write_row(1, 0, ["Muster GmbH", 4711, "Zeile\r\nzwei_x0041_", True, "Zweite"])
s.write_formula(2, 0, "=1+1", None, 2)
s.write_string(2, 2, "  ")
w.add_worksheet("Leer")
w.close()
)",
                                 dir);
  ASSERT_EQ(made.status, 0) << made.err;

  auto openpyxl = readSpreadsheetFile(dir + "/openpyxl.xlsx");
  ASSERT_TRUE(openpyxl.ok()) << openpyxl.message();
  // Dates stay serial numbers, 12.0 reads 12 and 1e-7 reads 1e-07, and surrounding spaces are
  // kept. The empty row is dropped, the column without a header is lost, and the formula under
  // Notiz reads empty.
  EXPECT_EQ(records(*openpyxl), (std::vector<Record>{
                                    {{"Firma", "Müller & Söhne"},
                                     {"Kennung", "4711"},
                                     {"Ort", "Köln"},
                                     {"Ziel-Link", "https://www.example.com/a?x=1&y=2"},
                                     {"Aktiv", "TRUE"},
                                     {"Datum", "45292"},
                                     {"Anteil", "0.5"},
                                     {"Notiz", "Zeile\r\nzwei"}},
                                    {{"Firma", "Ü"},
                                     {"Kennung", "12"},
                                     {"Ort", " Kiel "},
                                     {"Ziel-Link", ""},
                                     {"Aktiv", "FALSE"},
                                     {"Datum", ""},
                                     {"Anteil", "1e-07"},
                                     {"Notiz", ""}},
                                }));

  auto xlsxwriter = readSpreadsheetFile(dir + "/xlsxwriter.xlsx");
  ASSERT_TRUE(xlsxwriter.ok()) << xlsxwriter.message();
  // The repeated Firma keeps its first place but takes the value of column E, so row 2 shows
  // Zweite and row 3 shows the empty E instead of the formula's 2. The two-space string is kept,
  // and _x0041_ reads back literally.
  EXPECT_EQ(records(*xlsxwriter),
            (std::vector<Record>{
                {{"Firma", "Zweite"}, {"Kennung", "4711"}, {"Notiz", "Zeile\r\nzwei_x0041_"}, {"Aktiv", "TRUE"}},
                {{"Firma", ""}, {"Kennung", ""}, {"Notiz", "  "}, {"Aktiv", ""}},
            }));
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

// The workbook with the CRC-32 of one part changed in the central directory:
// inflating that part ends in a read error.
std::string withDamagedPart(std::string zip, const std::string& part) {
  // Walks every central directory header (signature PK\x01\x02). field reads a little-endian
  // 16-bit value at an offset from the header's start: 28 holds the name length, 46 starts the
  // name and 16 starts the CRC-32.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    const auto field = [&](size_t offset) {
      return static_cast<size_t>(static_cast<unsigned char>(zip[at + offset])) |
             static_cast<size_t>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
    };
    // Only the matching entry's stored CRC in the central directory is changed; its local header
    // and data stay as they were.
    if (zip.compare(at + 46, field(28), part) == 0 && field(28) == part.size()) zip[at + 16] ^= 0x5A;
  }
  return zip;
}

// Heap bytes in use, small and large blocks together.
size_t heapInUse() {
  // mallinfo2 comes from glibc: uordblks counts bytes handed out from the heap arenas and hblkhd
  // counts blocks mapped separately, so large allocations are included.
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(XlsxReader, ADamagedPartFailsAndGivesItsHandleBack) {
  const std::string damaged = withDamagedPart(
      testing::xlsxOf("<row><c t=\"inlineStr\"><is><t>Ort</t></is></c></row><row><c><v>1</v></c></row>"),
      "xl/worksheets/sheet1.xml");
  const std::string expected =
      "Der Teil „xl/worksheets/sheet1.xml“ der XLSX-Datei ist beschädigt. Bitte die Tabelle in der "
      "Tabellenkalkulation erneut als .xlsx speichern.";
  // Every one of the 50 reads reports the same message, which names the damaged part.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(parseXlsx(damaged).message(), expected);
  // Each read used to keep the inflating state of the damaged part (about
  // 16 KB); the window and the server read many files in one process.
  const size_t before = heapInUse();
  // Two thousand failing reads must together grow the heap by less than 256 KiB; the min keeps the
  // difference at zero, without wrapping, when the heap has shrunk.
  for (int i = 0; i < 2000; ++i) ASSERT_FALSE(parseXlsx(damaged).ok());
  EXPECT_LT(heapInUse() - std::min(before, heapInUse()), size_t{256} << 10);
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

// The first value of the one data row under the header "H".
std::string valueUnderH(const std::string& dataRows) {
  // The header row has the single inline string H, so value 0 of the first data row is the value
  // under it.
  auto rows = parseXlsx(testing::xlsxOf("<row><c t=\"inlineStr\"><is><t>H</t></is></c></row>" + dataRows));
  // Errors and an empty result are returned as text, so one string comparison covers every
  // outcome.
  if (!rows.ok()) return "error: " + rows.message();
  if (rows->empty()) return "no rows";
  return rows->front().value(0);
}

// The parts are read as they inflate; the reading of markup stays what the
// tree parser used before gave (each expectation was taken from it).
TEST(XlsxReader, MarkupReadsAsBefore) {
  // Unknown entities and malformed references stay literal text, and a CDATA section ends at its
  // first ]]>, keeping the markup inside as text. CR LF and a lone CR become LF, and single quotes
  // and spaces around = are accepted. Text in a t at any depth counts, an inner t counted again.
  // Only the first v counts, and a wrong end tag stops the part while earlier rows are kept.
  struct Case {
    const char* name;
    std::string rows;
    std::string value;
  } cases[] = {
      {"entities and character references",
       "<row><c t=\"inlineStr\"><is><t>a&amp;b &lt;&gt;&quot;&apos; &#228;&#xE4;&#x1F600; &unknown; &am &#12 &#x; &#; "
       "&#xg;</t></is></c></row>",
       "a&b <>\"' ää😀 &unknown; &am &#12 &#x; &#; &#xg;"},
      {"CDATA, comments and processing instructions",
       "<row><!-- x --><?pi data?><c t=\"inlineStr\"><is><t><![CDATA[a<b>&amp;]]]]><!-- skipped --></t></is></c></row>",
       "a<b>&amp;]]"},
      {"line ends", "<row><c t=\"inlineStr\"><is><t>a\r\nb\rc\nd</t></is></c></row>", "a\nb\nc\nd"},
      {"attribute quoting and white space", "<row><c  r = 'A2'\n t='b'><v>1</v></c></row>", "TRUE"},
      {"text at any depth, a t inside a t counted twice",
       "<row><c t=\"inlineStr\"><is><t>a<t>b</t>c</t></is></c></row>", "abcb"},
      {"the first v", "<row><c><v>x<b>y</b>z</v><v>second</v></c></row>", "xyz"},
      {"a part that ends early keeps what came before", "<row><c><v>tail", "tail"},
      {"a wrong end tag ends the part there", "<row><c><v>1</x></v></c></row><row><c><v>2</v></c></row>", "1"},
      // Deliberate changes: no document type is read, and a reference to no
      // character reads as U+FFFD (the tree parser cut the text there).
      {"a document type declaration", "<!DOCTYPE x [<!ENTITY e \"E\">]><row><c><v>&e;</v></c></row>", "no rows"},
      {"a reference to NUL", "<row><c><v>a&#0;b</v></c></row>", "a\uFFFDb"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueUnderH(c.rows), c.value) << c.name;
}

TEST(XlsxReader, BoundsOfTheMarkupAreKept) {
  std::string deep = "<row><c><v>";
  // The x elements alone reach kMaxXmlDepth, so with row, c and v above them the bound is passed;
  // the depth message wins even though the part also ends early.
  for (size_t i = 0; i < kMaxXmlDepth; ++i) deep += "<x>";
  EXPECT_EQ(parseXlsx(testing::xlsxOf(deep)).message(), kXlsxTooDeepMessage);

  // One shared string of 1 MiB named by 300 cells would be kept 300 times.
  std::string named = "<row><c t=\"inlineStr\"><is><t>H</t></is></c></row>";
  // All 300 rows name shared string 0, and text is counted for each reference: 300 × 1 MiB in all,
  // which the bound refuses.
  for (int i = 0; i < 300; ++i) named += "<row><c t=\"s\"><v>0</v></c></row>";
  EXPECT_EQ(parseXlsx(testing::xlsxOf(named, "<si><t>" + std::string(1 << 20, 'x') + "</t></si>")).message(),
            kTooMuchTextMessage);

  testing::Parts bigWorkbook = testing::packageParts();
  // The workbook part holds kMaxWorkbookPartBytes of padding plus its wrapper, so it is over the
  // limit by the wrapper's length.
  bigWorkbook.emplace_back("xl/workbook.xml", testing::workbookXml(std::string(kMaxWorkbookPartBytes, ' ')));
  bigWorkbook.emplace_back("xl/_rels/workbook.xml.rels", testing::relationshipsXml(""));
  bigWorkbook.emplace_back("xl/worksheets/sheet1.xml", testing::sheetXml(""));
  EXPECT_EQ(parseXlsx(testing::zipOf(bigWorkbook)).message(), kWorkbookTooLargeMessage);
}

// Writes a workbook whose sheet part is `head`, then `unit` repeated until
// `bytes` are written, then `tail`, deflated by Python's zipfile as a file of
// a spreadsheet program would be.
std::string repeatedSheet(const testing::TempDir& dir, const std::string& head, const std::string& unit, uint64_t bytes,
                          const std::string& tail) {
  // Every call writes the same sheet.xlsx in dir, replacing the one before.
  const std::string path = (dir.path() / "sheet.xlsx").string();
  // The arguments pass through the shell in single quotes, so head, unit and tail must not contain
  // one. A chunk is about 1 MiB of whole units, and writing stops at the first chunk that reaches
  // total, so up to one chunk more than bytes may be written.
  auto made = testing::runPython(R"(
import sys, zipfile
path, head, unit, total, tail = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4]), sys.argv[5].encode()
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=False) as part:
        part.write(head)
        chunk = unit * max(1, (1 << 20) // len(unit))
        written = 0
        while written < total:
            part.write(chunk)
            written += len(chunk)
        part.write(tail)
)",
                                 path + " '" + head + "' '" + unit + "' " + std::to_string(bytes) + " '" + tail + "'");
  EXPECT_EQ(made.status, 0) << made.err;
  return path;
}

// The reproducers: a file of 256 KB with 250 MB of empty elements, and a
// sheet of a million filled rows. Both are refused while they are read, by
// the first bound they pass, with memory far below the 300 MB the bounds
// promise (the whole part used to be parsed first: 4.5 GB and 1 GB).
TEST(XlsxReader, HostileSheetsAreRefusedWhileTheyAreRead) {
  testing::TempDir dir;
  // bytes is the size of the repeated units before deflating: 250 MiB of <a/> or <c/> reaches the
  // element bound, and a million rows of 71 bytes each reach the row bound.
  const struct {
    const char* name;
    std::string head, unit, tail;
    uint64_t bytes;
    std::string_view message;
  } cases[] = {
      {"empty elements", "<worksheet><sheetData>", "<a/>", "</sheetData></worksheet>", uint64_t{250} << 20,
       kXlsxTooManyElementsMessage},
      {"empty cells", "<worksheet><sheetData><row>", "<c/>", "</row></sheetData></worksheet>", uint64_t{250} << 20,
       kXlsxTooManyElementsMessage},
      {"a million rows", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>Ziel-Link</t></is></c></row>",
       "<row><c t=\"inlineStr\"><is><t>https://www.example.com/aktion</t></is></c></row>", "</sheetData></worksheet>",
       uint64_t{1'000'000} * 71, kTooManyRowsMessage},
  };
  for (const auto& c : cases) {
    const std::string path = repeatedSheet(dir, c.head, c.unit, c.bytes, c.tail);
    for (bool damaged : {false, true}) {
      // With a wrong CRC-32 only a reader that stops early misses the damage.
      if (damaged) testing::writeBytes(path, withDamagedPart(testing::readBytes(path), "xl/worksheets/sheet1.xml"));
      // The tool runs as its own process so that its peak memory can be measured; it must exit
      // with 1 and print exactly one error line.
      const testing::MeasuredRun run = testing::runCliMeasured("rows " + path);
      EXPECT_EQ(run.status, 1) << c.name;
      // The damaged round must show the bound's message too, which means the refusal comes before
      // the end of the part, where the CRC would be checked.
      EXPECT_EQ(run.err, "Fehler: " + std::string(c.message) + "\n") << c.name << (damaged ? ", damaged" : "");
      // The peak must stay under 300,000 KiB.
      EXPECT_LT(run.peakKiB, 300 * 1000) << c.name;
    }
  }
}

}  // namespace
}  // namespace lumora::batch
