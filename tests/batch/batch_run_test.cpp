#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/csv_reader.h"
#include "batch/zip_writer.h"
#include "core/qr_engine.h"
#include "tests/support/shell.h"

namespace lumora::batch {
namespace {

const std::string kSample = std::string(LUMORA_SOURCE_DIR) + "/assets/Vorlage-Serienerstellung.csv";
const NamingTemplate kLumora{"", "Lumora-QR", "company-branch-city"};
constexpr std::time_t kMoment = 1709645879;

std::vector<BatchRow> sampleRows() { return readBatchFile(kSample)->rows; }

BatchRow row(std::string url, std::string company = "", std::string station = "", std::string ort = "") {
  BatchRow r;
  r.url = std::move(url);
  r.company = std::move(company);
  r.station = std::move(station);
  r.ort = std::move(ort);
  r.valid = !r.url.empty();
  return r;
}

BatchSettings settings(ExportFormat format, std::string scheme = "company-station-city") {
  BatchSettings s;
  s.naming = kLumora;
  s.scheme = std::move(scheme);
  s.format = format;
  s.design.foreground = "#0F172A";
  s.design.background = "#F8FAFC";
  s.jobs = 2;
  return s;
}

// The archive's entries as Python's zipfile lists them: name, flag bits and
// external attributes, one line each, and the result of its CRC check.
std::string listing(const std::string& path) {
  auto result = testing::runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.flag_bits, hex(i.external_attr), i.compress_type, len(i.extra))
print('crc', z.testzip())
)",
                                   "'" + path + "'");
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::string entry(const std::string& archive, const std::string& name) {
  auto result =
      testing::runPython("import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                         "'" + archive + "' '" + name + "'");
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::string svgOf(const std::string& payload, const core::Design& design) {
  core::QrEngine engine(core::kBatchSize);
  EXPECT_TRUE(engine.render(payload, design).ok());
  return engine.svg();
}

// A fresh folder per test for the archives, removed afterwards.
class BatchRunTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
};

TEST_F(BatchRunTest, SampleFileAsPngAndSvg) {
  const std::string out = path("sample.zip");
  std::vector<std::pair<size_t, size_t>> steps;
  auto outcome = runBatch(sampleRows(), settings(ExportFormat::Both), out, [&](size_t done, size_t total) {
    steps.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->made, 2u);
  EXPECT_EQ(outcome->entries, 6u);
  EXPECT_EQ(steps, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(finishedMessage(outcome->made, ExportFormat::Both), "✓ 2 QR-Codes als PNG + SVG erstellt. ZIP ist bereit.");
  EXPECT_EQ(listing(out),
            "PNG/ 0 0x10 0 0\n"
            "PNG/Muster GmbH 4711 Hamburg.png 0 0x0 0 0\n"
            "SVG/ 0 0x10 0 0\n"
            "SVG/Muster GmbH 4711 Hamburg.svg 0 0x0 0 0\n"
            "PNG/Muster GmbH 4712 Berlin.png 0 0x0 0 0\n"
            "SVG/Muster GmbH 4712 Berlin.svg 0 0x0 0 0\n"
            "crc None\n");
  EXPECT_EQ(entry(out, "SVG/Muster GmbH 4712 Berlin.svg"),
            svgOf("https://www.example.com/kontakt", settings(ExportFormat::Both).design));
  // The PNG is a 900 × 900 image that a scanner reads as the link.
  const std::string png = path("first.png");
  testing::writeBytes(png, entry(out, "PNG/Muster GmbH 4711 Hamburg.png"));
  EXPECT_EQ(testing::runShell("zbarimg --raw -q '" + png + "'").out, "https://www.example.com/angebot\n");
  EXPECT_NE(testing::runShell("pngcheck -v '" + png + "'").out.find("900 x 900"), std::string::npos);
  EXPECT_EQ(testing::runShell("unzip -tq '" + out + "'").status, 0);
}

TEST_F(BatchRunTest, SingleFormatsWriteTopLevelEntries) {
  const std::string png = path("png.zip");
  auto outcome = runBatch(sampleRows(), settings(ExportFormat::Png), png);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(listing(png), "Muster GmbH 4711 Hamburg.png 0 0x0 0 0\nMuster GmbH 4712 Berlin.png 0 0x0 0 0\ncrc None\n");
  EXPECT_EQ(finishedMessage(2, ExportFormat::Png), "✓ 2 QR-Codes als PNG erstellt. ZIP ist bereit.");

  const std::string svg = path("svg.zip");
  ASSERT_TRUE(runBatch(sampleRows(), settings(ExportFormat::Svg, ""), svg).ok());
  // Without a chosen scheme the template's company-branch-city applies.
  EXPECT_EQ(listing(svg),
            "Muster GmbH Zentrale Hamburg.svg 0 0x0 0 0\nMuster GmbH Service Berlin.svg 0 0x0 0 0\ncrc None\n");
}

TEST_F(BatchRunTest, TrackingReachesTheLinks) {
  BatchTracking tracking;
  tracking.mode = "utm";
  tracking.source = "offline";
  tracking.content = "{firma}_{kennung}_{ort}";
  const BatchRow first = sampleRows()[0];
  EXPECT_EQ(core::encodePayload(core::ContentType::Url, batchTrackingValues(first, tracking)),
            "https://www.example.com/angebot?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH_4711_Hamburg");
  tracking.content = "{firma}{unbekannt}";
  EXPECT_EQ(core::encodePayload(core::ContentType::Url, batchTrackingValues(first, tracking)),
            "https://www.example.com/angebot?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH%7Bunbekannt%7D");
  tracking.mode = "none";
  EXPECT_EQ(core::encodePayload(core::ContentType::Url, batchTrackingValues(first, tracking)),
            "https://www.example.com/angebot");

  auto s = settings(ExportFormat::Svg);
  s.tracking.mode = "mtm";
  s.tracking.campaign = "Frühjahr";
  const std::string out = path("tracking.zip");
  ASSERT_TRUE(runBatch(sampleRows(), s, out).ok());
  EXPECT_EQ(entry(out, "Muster GmbH 4711 Hamburg.svg"),
            svgOf("https://www.example.com/"
                  "angebot?mtm_medium=qr&mtm_campaign=Fr%C3%BChjahr&mtm_content=Muster_GmbH_Zentrale_Hamburg",
                  s.design));
}

TEST_F(BatchRunTest, NamesAreNumberedAndCountOnlyValidRows) {
  const std::vector<BatchRow> rows = {row("a.example", "Muster GmbH", "", "Hamburg"), row(""),
                                      row("b.example", "Muster GmbH", "", "Hamburg"), row("c.example", "", "", ""),
                                      row("d.example", "Müller & Söhne", "", "Köln")};
  auto s = settings(ExportFormat::Both, "station-city");
  s.scheme = "company-branch-city";
  const std::string out = path("names.zip");
  ASSERT_TRUE(runBatch(rows, s, out).ok());
  EXPECT_EQ(
      listing(out),
      "PNG/ 0 0x10 0 0\nPNG/Muster GmbH Hamburg.png 0 0x0 0 0\nSVG/ 0 0x10 0 0\nSVG/Muster GmbH Hamburg.svg 0 0x0 0 0\n"
      "PNG/Muster GmbH Hamburg (2).png 0 0x0 0 0\nSVG/Muster GmbH Hamburg (2).svg 0 0x0 0 0\n"
      "PNG/Lumora-QR 3.png 0 0x0 0 0\nSVG/Lumora-QR 3.svg 0 0x0 0 0\n"
      "PNG/Müller & Söhne Köln.png 2048 0x0 0 39\nSVG/Müller & Söhne Köln.svg 2048 0x0 0 39\n"
      "crc None\n");
}

TEST_F(BatchRunTest, JobsChangeNothingButTheSpeed) {
  std::vector<BatchRow> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(
        row("https://www.example.com/filiale/" + std::to_string(i % 7), "Firma", std::to_string(i % 5), "Ort"));
  const auto fixed = [] { return kMoment; };
  auto s = settings(ExportFormat::Both);
  s.jobs = 1;
  const std::string one = path("one.zip");
  ASSERT_TRUE(runBatch(rows, s, one, {}, fixed).ok());
  s.jobs = 4;
  const std::string four = path("four.zip");
  ASSERT_TRUE(runBatch(rows, s, four, {}, fixed).ok());
  EXPECT_EQ(testing::readBytes(one), testing::readBytes(four));
}

TEST_F(BatchRunTest, AFailingRowLeavesNoArchive) {
  const std::string out = path("codes.zip");
  std::vector<BatchRow> rows = sampleRows();
  rows.push_back(row("https://www.example.com/" + std::string(3000, 'x')));
  rows.push_back(row("https://www.example.com/after"));
  auto outcome = runBatch(rows, settings(ExportFormat::Both), out);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.message().rfind("code length overflow. (", 0), 0u) << outcome.message();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  auto none = runBatch({row("")}, settings(ExportFormat::Both), out);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), kNoValidRowsMessage);
}

// Rows of other content types hold their own payload, drawn at their type's
// level; names follow the row's metadata as for links.
TEST_F(BatchRunTest, TypedRowsAreDrawnWithTheirContentAndLevel) {
  auto file = readBatchBytes("codes.csv",
                             "Typ,Firma,Ort,Ziel-Link,Empfänger,IBAN,Titel,Beginn,Koordinaten,Telefonnummer\n"
                             ",Muster GmbH,Hamburg,https://example.com/a,,,,,,\n"
                             "SEPA,Verein,Hamburg,,Muster e.V.,DE89370400440532013000,,,,\n"
                             "Termin,Verein,Hamburg,,,,Sommerfest,12.06.2025 18:00,,\n"
                             "Ort,Verein,Hamburg,,,,,,\"53.5511, 9.9937\",\n"
                             "SMS,Verein,Hamburg,,,,,,,0170 1234567\n"
                             "SMS,Verein,Kiel,,,,,,,\n");
  ASSERT_TRUE(file.ok()) << file.message();
  const std::string out = path("codes.zip");
  BatchSettings s = settings(ExportFormat::Png, "company-branch-city");
  s.tracking.mode = "utm";
  s.tracking.source = "flyer";
  auto outcome = runBatch(file->rows, s, out);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->made, 5u);
  const std::string names[] = {"Muster GmbH Hamburg.png", "Verein Hamburg.png", "Verein Hamburg (2).png",
                               "Verein Hamburg (3).png", "Verein Hamburg (4).png"};
  for (size_t i = 0; i < 5; ++i) {
    const BatchRow& row = file->rows[i];
    auto payload = rowPayload(row, s.tracking);
    ASSERT_TRUE(payload.ok());
    const std::string png = entry(out, names[i]);
    EXPECT_EQ(core::checkImage(png, *payload).ok, true) << names[i];
    core::QrEngine engine(core::kBatchSize);
    ASSERT_TRUE(engine.render(*payload, s.design, core::errorCorrectionLevel(row.type)).ok());
    EXPECT_TRUE(png == engine.blob("png")->bytes) << names[i];
  }
  // Tracking reaches links only.
  EXPECT_EQ(*rowPayload(file->rows[0], s.tracking),
            "https://example.com/a?utm_source=flyer&utm_medium=qr&utm_content=Muster_GmbH__Hamburg");
  EXPECT_EQ(*rowPayload(file->rows[1], s.tracking), "BCD\n002\n1\nSCT\n\nMuster e.V.\nDE89370400440532013000");

  const std::string none = path("none.zip");
  auto refused = runBatch({file->rows[5]}, s, none);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kNoValidContentMessage);
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(BatchRunTest, RunsBeyondTheArchiveLimitAreRefusedBeforeStarting) {
  EXPECT_EQ(archiveEntryCount(32'766, ExportFormat::Both), 65'534u);
  EXPECT_EQ(archiveEntryCount(32'767, ExportFormat::Both), 65'536u);
  std::vector<BatchRow> rows(32'767, row("https://www.example.com"));
  auto refused = runBatch(rows, settings(ExportFormat::Both), path("x.zip"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kTooManyZipEntriesMessage);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(BatchRunTest, ARunThatCannotFitFourGibibytesStopsEarly) {
  // About 470 kB of SVG per row: 14,000 rows would need some 6.5 GB.
  std::vector<BatchRow> rows(
      14'000,
      row("https://www.example.com/standort/17?utm_source=offline&utm_medium=qr&utm_content=Muster_17_Hamburg"));
  size_t lastDone = 0;
  auto refused = runBatch(rows, settings(ExportFormat::Svg), path("gross.zip"), [&](size_t done, size_t) {
    lastDone = done;
    return true;
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kZipTooLargeMessage);
  EXPECT_EQ(lastDone, 50u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(BatchRunTest, ARunCanBeStopped) {
  auto stopped = runBatch(sampleRows(), settings(ExportFormat::Both), path("halt.zip"),
                          [](size_t done, size_t) { return done < 1; });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.message(), kCancelledMessage);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(BatchRunTest, VerifyNamesTheRowsThatDoNotReadBack) {
  auto s = settings(ExportFormat::Png);
  s.verify = true;
  const std::string good = path("verified.zip");
  EXPECT_TRUE(runBatch(sampleRows(), s, good).ok());

  s.design.foreground = "#F8FAFC";  // the same as the background: nothing to read
  const std::string bad = path("unreadable.zip");
  auto refused = runBatch(sampleRows(), s, bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.message(),
      "Die Codes aus den Zeilen 2, 3 lassen sich beim Prüfen nicht lesen. Bitte Farben mit mehr Kontrast oder ein "
      "kleineres Logo wählen.");
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
}  // namespace lumora::batch
