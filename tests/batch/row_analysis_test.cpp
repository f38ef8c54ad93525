#include "batch/row_analysis.h"

#include <gtest/gtest.h>

#include "batch/csv_reader.h"
#include "tests/support/temp_dir.h"

namespace lumora::batch {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(RowAnalysis, KeysAreNormalised) {
  struct Case {
    std::string text;
    std::string key;
  } cases[] = {
      {"Ziel-Link", "ziellink"},
      {"ZIEL LINK", "ziellink"},
      {"Ziel_Link", "ziellink"},
      {"ziellink", "ziellink"},
      {"Standort-Nr.", "standortnr"},
      {"Bewerbungs-URL", "bewerbungsurl"},
      {"Straße", "strae"},
      {"  Ü-Ort\t", "uort"},
      {"Ａｂｃ", ""},
      {"Çódigo №1", "codigo1"},
      {"İD", "id"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeKey(c.text), c.key) << c.text;
}

TEST(RowAnalysis, AliasesAreTriedInOrderRowByRow) {
  struct Case {
    Pairs row;
    std::span<const std::string_view> field;
    std::string value;
  } cases[] = {
      {{{"URL", ""}, {"Link", "b"}}, kUrlAliases, "b"},
      {{{"Link", "b"}, {"URL", "a"}}, kUrlAliases, "a"},  // "url" comes before "link"
      {{{"URL", "a"}, {"Ziel", "z"}}, kUrlAliases, "z"},
      {{{"ZIEL LINK", " x "}}, kUrlAliases, "x"},
      {{{"Ziel_Link", "x"}}, kUrlAliases, "x"},
      {{{"Ziellink", "x"}}, kUrlAliases, "x"},
      {{{"Ziel-Link", "x"}, {"Ziellink", ""}}, kUrlAliases, ""},  // only the later one is consulted
      {{{"Ziel-Link", "x"}, {"Ziellink", "  "}, {"Link", "l"}}, kUrlAliases, "l"},
      {{{"Standort-Nr.", "17"}}, kStationAliases, "17"},
      {{{"Kennung", " 4711 "}}, kStationAliases, "4711"},
      {{{"Filiale", "Nord"}}, kBranchAliases, "Nord"},
      {{{"Stadt", "Kiel"}}, kOrtAliases, "Kiel"},
      {{{"Firmenname", "A"}}, kCompanyAliases, "A"},
      {{{"Projekt", "P"}}, kCompanyAliases, "P"},
      {{{"Straße", "x"}}, kOrtAliases, ""},
      // A name joining aliases of the field counts after the aliases themselves.
      {{{"Standort/Bereich", "Zentrale"}}, kBranchAliases, "Zentrale"},
      {{{"Standort / Bereich", "Zentrale"}, {"Team", "Blau"}}, kBranchAliases, "Blau"},
      {{{"Standort/Bereich", "Zentrale"}, {"Team", ""}}, kBranchAliases, "Zentrale"},
      {{{"Firma/Projekt", "A"}}, kCompanyAliases, "A"},
      {{{"Standort/Ort", "x"}}, kBranchAliases, ""},  // parts of two fields
      {{{"Standort//Bereich", "x"}}, kBranchAliases, ""},
      {{{"Standort/Nr", "12"}}, kBranchAliases, ""},  // itself an alias of the identifier
      {{{"Standort/Nr", "12"}}, kStationAliases, "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findRowValue(SpreadsheetRow::fromPairs(c.row), c.field), c.value) << c.row.front().first;
  }
}

TEST(RowAnalysis, SampleFileRows) {
  auto rows =
      analyzeRows(*parseCsv("Firma,Kennung,Standort/Bereich,Ort,Ziel-Link\n"
                            "Muster GmbH,4711,Zentrale,Hamburg,https://www.example.com/angebot\n"
                            "Muster GmbH,4712,Service,Berlin,https://www.example.com/kontakt\n"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rowNumber, 2);
  EXPECT_EQ(rows[0].company, "Muster GmbH");
  EXPECT_EQ(rows[0].station, "4711");
  EXPECT_EQ(rows[0].branch, "Zentrale");
  EXPECT_EQ(rows[0].ort, "Hamburg");
  EXPECT_EQ(rows[0].url, "https://www.example.com/angebot");
  EXPECT_TRUE(rows[0].valid);
  EXPECT_EQ(rows[1].rowNumber, 3);
  EXPECT_EQ(rows[1].station, "4712");
  EXPECT_EQ(rows[1].ort, "Berlin");
}

TEST(RowAnalysis, RowsWithoutTextAreDroppedAndRowsWithoutLinkAreInvalid) {
  // The third record's only text lies in a column without a header.
  auto rows = analyzeRows(*parseCsv("Firma,URL\nA,\n,https://x\n,,rechts\nB,  \n"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].valid);
  EXPECT_TRUE(rows[1].valid);
  EXPECT_EQ(rows[2].rowNumber, 4);
  EXPECT_EQ(rows[2].company, "B");
  EXPECT_FALSE(rows[2].valid);
  EXPECT_TRUE(analyzeRows(*parseCsv("Firma,URL\n")).empty());
}

}  // namespace
}  // namespace lumora::batch

namespace lumora::batch {
namespace {

TEST(RowAnalysis, ReadingAFileForABatch) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& text) {
    testing::writeBytes(dir.path() / name, text);
    return (dir.path() / name).string();
  };
  auto sample = readBatchFile(std::string(LUMORA_SOURCE_DIR) + "/assets/Vorlage-Serienerstellung.csv");
  ASSERT_TRUE(sample.ok()) << sample.message();
  EXPECT_EQ(sample->message, "Vorlage-Serienerstellung.csv lokal eingelesen · 2 Ziel-Link(s) bereit.");
  EXPECT_EQ(validRowCount(sample->rows), 2u);

  auto noLink = readBatchFile(write("ohne-link.csv", "Firma;Ort\nA;Kiel\n"));
  ASSERT_TRUE(noLink.ok());
  EXPECT_EQ(noLink->message, kNoLinkMessage);
  EXPECT_FALSE(noLink->rows[0].valid);

  for (const char* text : {"", "Firma,Ziel\n", "\n\n"}) {
    auto empty = readBatchFile(write("leer.csv", text));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.message(), kNoRecordsMessage);
  }
  auto wrongType = readBatchFile(write("liste.txt", "Ziel\nx\n"));
  ASSERT_FALSE(wrongType.ok());
  EXPECT_EQ(wrongType.message(), kWrongFileTypeMessage);
}

}  // namespace
}  // namespace lumora::batch
