#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace lumora {
namespace {

using testing::runCli;

const std::string kSample = std::string(LUMORA_SOURCE_DIR) + "/assets/Vorlage-Serienerstellung.csv";

class BatchCliTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
};

TEST_F(BatchCliTest, SampleFileEndToEnd) {
  const std::string out = path("QR-Codes_Lumora-QR.zip");
  auto run = runCli("batch '" + kSample + "' -o '" + out + "' --scheme company-station-city --jobs 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✓ 2 QR-Codes als PNG + SVG erstellt. ZIP ist bereit.\n");
  EXPECT_EQ(run.err, "Erzeuge QR-Codes lokal …\n1 von 2 erstellt …\n2 von 2 erstellt …\n");
  EXPECT_EQ(testing::runShell("zipinfo -1 '" + out + "'").out,
            "PNG/\nPNG/Muster GmbH 4711 Hamburg.png\nSVG/\nSVG/Muster GmbH 4711 Hamburg.svg\n"
            "PNG/Muster GmbH 4712 Berlin.png\nSVG/Muster GmbH 4712 Berlin.svg\n");
  EXPECT_EQ(testing::runShell("unzip -tq '" + out + "'").status, 0);

  // Without a scheme: the template's (company-branch-city); the sample's
  // "Standort/Bereich" column gives the location.
  const std::string byTemplate = path("template.zip");
  ASSERT_EQ(runCli("batch '" + kSample + "' -o '" + byTemplate + "' --format svg").status, 0);
  EXPECT_EQ(testing::runShell("zipinfo -1 '" + byTemplate + "'").out,
            "Muster GmbH Zentrale Hamburg.svg\nMuster GmbH Service Berlin.svg\n");
}

TEST_F(BatchCliTest, TrackingGoesIntoTheCodes) {
  const std::string out = path("tracking.zip");
  auto run = runCli("batch '" + kSample + "' -o '" + out +
                    "' --format png --tracking utm --source offline --content '{firma}_{kennung}_{ort}' --verify");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✓ 2 QR-Codes als PNG erstellt. ZIP ist bereit.\n");
  ASSERT_EQ(testing::runShell("cd '" + dir.path().string() + "' && unzip -q tracking.zip").status, 0);
  EXPECT_EQ(testing::runShell("zbarimg --raw -q '" + path("Muster GmbH Zentrale Hamburg.png") + "'").out,
            "https://www.example.com/angebot?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH_4711_Hamburg\n");
}

TEST_F(BatchCliTest, AFailedRunLeavesNoArchive) {
  const std::string sheet = path("lang.csv");
  testing::writeBytes(sheet,
                      "Ziel\nhttps://www.example.com/ok\nhttps://www.example.com/" + std::string(3000, 'x') + "\n");
  const std::string out = path("codes.zip");
  auto run = runCli("batch '" + sheet + "' -o '" + out + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("Erzeuge QR-Codes lokal …\n", 0), 0u);
  EXPECT_NE(run.err.find("Fehler: code length overflow. ("), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // only the sheet

  testing::writeBytes(sheet, "Firma\nA\n");
  auto noLinks = runCli("batch '" + sheet + "' -o '" + out + "'");
  EXPECT_EQ(noLinks.status, 1);
  EXPECT_EQ(noLinks.err, "Keine gültigen Ziel-Links vorhanden.\n");

  EXPECT_EQ(runCli("batch '" + kSample + "' -o '" + out + "' --format gif").status, 2);
  EXPECT_EQ(runCli("batch '" + kSample + "'").status, 2);
  EXPECT_EQ(runCli("batch '" + kSample + "' -o '" + out + "' --preset fehlt").status, 1);
}

TEST_F(BatchCliTest, AnInterruptedRunLeavesNoArchive) {
  std::string sheet = "Ziel\n";
  for (int i = 0; i < 2000; ++i) sheet += "https://www.example.com/" + std::to_string(i) + "\n";
  testing::writeBytes(path("viele.csv"), sheet);
  auto run = testing::runShell("cd '" + dir.path().string() + "' && (" + LUMORA_CLI_PATH +
                               " batch viele.csv -o codes.zip --jobs 1 2>err.txt & pid=$!; sleep 0.5; kill -TERM $pid; "
                               "wait $pid; echo $?)");
  EXPECT_EQ(run.out, "1\n");
  EXPECT_NE(testing::readBytes(path("err.txt")).find("Fehler: Die Erstellung wurde abgebrochen"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("codes.zip")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // the sheet and err.txt
}

TEST_F(BatchCliTest, RowsAsTableAndAsJson) {
  auto table = runCli("rows '" + kSample + "'");
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "Firma/Projekt  Kennung  Standort/Bereich  Ort      Ziel-Link                        Status\n"
            "Muster GmbH    4711     Zentrale          Hamburg  https://www.example.com/angebot  ✓\n"
            "Muster GmbH    4712     Service           Berlin   https://www.example.com/kontakt  ✓\n"
            "\n"
            "Vorlage-Serienerstellung.csv lokal eingelesen · 2 Ziel-Link(s) bereit.\n");
  auto json = runCli("rows --json '" + kSample + "'");
  EXPECT_NE(json.out.find("\"_row\": 3"), std::string::npos) << json.out;
  auto wrong = runCli("rows liste.txt");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "Fehler: Bitte eine .xlsx- oder .csv-Datei verwenden.\n");
}

// A sheet of several content types, and one type picked for all rows.
TEST_F(BatchCliTest, RowsAndBatchesOfOtherContentTypes) {
  const std::string sheet = path("codes.csv");
  testing::writeBytes(sheet,
                      "Typ,Firma,Ort,Ziel-Link,Telefonnummer,Nachricht,Koordinaten\n"
                      "SMS,Muster GmbH,Hamburg,,0170 1234567,Hallo,\n"
                      "Ort,Muster GmbH,Kiel,,,,\"54.32, 10.13\"\n"
                      "Ort,Muster GmbH,Bonn,,,,Bonn\n");
  auto table = runCli("rows '" + sheet + "'");
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "Firma/Projekt  Kennung  Standort/Bereich  Ort      Typ  Inhalt                Status\n"
            "Muster GmbH    –        –                 Hamburg  sms  0170 1234567 · Hallo  ✓\n"
            "Muster GmbH    –        –                 Kiel     geo  54.32, 10.13          ✓\n"
            "Muster GmbH    –        –                 Bonn     geo  Bonn                  ⚠ „Breitengrad“: „Bonn“ ist "
            "keine Zahl in Dezimalgrad und kein Karten-Link.\n"
            "\n"
            "codes.csv lokal eingelesen · 2 Code(s) bereit.\n");

  const std::string out = path("codes.zip");
  auto run = runCli("batch '" + sheet + "' -o '" + out + "' --format png --scheme company-station-city");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✓ 2 QR-Codes als PNG erstellt. ZIP ist bereit.\n");
  EXPECT_EQ(testing::runShell("zipinfo -1 '" + out + "'").out, "Muster GmbH Hamburg.png\nMuster GmbH Kiel.png\n");
  EXPECT_EQ(testing::runShell("cd '" + dir.path().string() + "' && unzip -q '" + out +
                              "' && zbarimg -q --raw -Sbinary 'Muster GmbH Kiel.png'")
                .out,
            "geo:54.32,10.13");

  // All rows as text messages: the type column is not asked, and only the
  // row with a number makes a code.
  auto sms = runCli("batch '" + sheet + "' -o '" + path("sms.zip") + "' --type sms --format png");
  EXPECT_EQ(sms.status, 0) << sms.err;
  EXPECT_EQ(sms.out, "✓ 1 QR-Codes als PNG erstellt. ZIP ist bereit.\n");
  auto rows = runCli("rows --type sms '" + sheet + "'");
  EXPECT_NE(rows.out.find("⚠ Keine Angaben für „SMS“ gefunden. Bitte eine Spalte „Telefonnummer“ verwenden."),
            std::string::npos)
      << rows.out;
  EXPECT_EQ(runCli("rows --type fax '" + sheet + "'").status, 2);
}

TEST_F(BatchCliTest, RunBatchThroughTheApi) {
  const std::string out = path("api.zip");
  auto run = runCli("api", "{\"cmd\":\"run_batch\",\"args\":{\"path\":\"" + kSample + "\",\"out\":\"" + out +
                               "\",\"preset\":\"clean\",\"format\":\"svg\",\"jobs\":1}}\n");
  EXPECT_EQ(run.out,
            "{\"ok\":true,\"result\":{\"made\":2,\"entries\":2,\"message\":\"✓ 2 QR-Codes als SVG erstellt. ZIP ist "
            "bereit.\"}}\n");
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace lumora
