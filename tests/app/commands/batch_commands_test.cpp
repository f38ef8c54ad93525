/*
 * Tests the batch commands of CommandService: reading and analysing CSV sheets, the text helpers
 * that build file names, and run_batch with its print options and design fields. Each test holds a
 * testing::DataHome for its whole run, makes a fresh service and calls commands by name with JSON
 * arguments. Results are compared as compact JSON, so key order and number formatting are part of
 * what is checked, as are the German user messages word for word.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/command_service.h"
#include "tests/support/temp_dir.h"

namespace lumora::app {
namespace {

// The sample sheet comes from the source tree; the expectations below rely on its two data rows
// (sheet rows 2 and 3).
const std::string kSample = std::string(LUMORA_SOURCE_DIR) + "/assets/Vorlage-Serienerstellung.csv";

// A failing command records a test failure but still returns an empty Json, so the test goes on
// and the following comparison fails visibly too.
Json call(CommandService& service, const std::string& name, const std::string& args) {
  auto result = service.call(name, Json::parse(args));
  EXPECT_TRUE(result.ok()) << name << ": " << result.message();
  return result.ok() ? *result : Json();
}

TEST(BatchCommands, SheetsAreReadAndAnalysed) {
  testing::DataHome home;
  CommandService service;
  Json args = Json::object();
  args["path"] = kSample;
  // read_sheet keys each row by the header texts as written in the file, in column order.
  auto sheet = service.call("read_sheet", args);
  ASSERT_TRUE(sheet.ok()) << sheet.message();
  EXPECT_EQ(
      toCompactJson((*sheet)["rows"][0]),
      R"({"Firma":"Muster GmbH","Kennung":"4711","Standort/Bereich":"Zentrale","Ort":"Hamburg","Ziel-Link":"https://www.example.com/angebot"})");

  // analyze_sheet maps the columns to fixed fields; _row counts the header as row 1, so the second
  // data row is _row 3.
  auto analysed = service.call("analyze_sheet", args);
  ASSERT_TRUE(analysed.ok());
  EXPECT_EQ(
      toCompactJson((*analysed)["batchRows"][1]),
      R"({"_row":3,"url":"https://www.example.com/kontakt","company":"Muster GmbH","station":"4712","branch":"Service","ort":"Berlin","valid":true})");
  EXPECT_EQ((*analysed)["message"], "Vorlage-Serienerstellung.csv lokal eingelesen · 2 Ziel-Link(s) bereit.");

  testing::TempDir dir;
  const std::string empty = (dir.path() / "nur-kopf.csv").string();
  // A sheet with only a header line has no records, and the analysis fails instead of giving an
  // empty list.
  testing::writeBytes(empty, "Firma,Ziel\n");
  args["path"] = empty;
  auto failed = service.call("analyze_sheet", args);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "Die Datei enthält keine Datensätze.");
  args["path"] = "liste.xls";
  EXPECT_EQ(service.call("read_sheet", args).message(), "Bitte eine .xlsx- oder .csv-Datei verwenden.");
}

// Typed rows carry their type, fields and problem; the caller may pick the type.
TEST(BatchCommands, TypedRowsInTheAnalysis) {
  testing::DataHome home;
  CommandService service;
  testing::TempDir dir;
  const std::string sheet = (dir.path() / "orte.csv").string();
  // The second row's coordinate "Hamburg" is no decimal degree, so only one of two rows counts as
  // ready.
  testing::writeBytes(sheet, "Firma,Koordinaten,Bezeichnung\nA,\"53.55, 9.99\",Rathaus\nB,Hamburg,\n");
  Json args = Json::object();
  args["path"] = sheet;
  args["type"] = "geo";
  const Json analysed = call(service, "analyze_sheet", toCompactJson(args));
  EXPECT_EQ(
      toCompactJson(analysed["batchRows"][0]),
      R"({"_row":2,"url":"","company":"A","station":"","branch":"","ort":"","valid":true,"type":"geo","values":{"lat":"53.55, 9.99","label":"Rathaus"},"problem":""})");
  EXPECT_EQ(analysed["batchRows"][1]["problem"],
            "„Breitengrad“: „Hamburg“ ist keine Zahl in Dezimalgrad und kein Karten-Link.");
  EXPECT_EQ(analysed["message"], "orte.csv lokal eingelesen · 1 Code(s) bereit.");
  // An unknown type is refused with a message rather than falling back to links.
  args["type"] = "fax";
  EXPECT_EQ(service.call("analyze_sheet", args).message(), "Ungültiger Wert für „type“.");
}

TEST(BatchCommands, TextsOfNamingAndTracking) {
  testing::DataHome home;
  CommandService service;
  // Slash, colon and the trailing dot become separators; runs of them collapse to one space and
  // the ends are trimmed.
  EXPECT_EQ(call(service, "clean_file_part", R"({"text":" A/B: Nord. "})"), "A B Nord");
  // Spaces and the slash each become an underscore, so " / " gives three; the umlaut is kept.
  EXPECT_EQ(call(service, "slug_value", R"({"text":"Filiale Nord / Süd"})"), "Filiale_Nord___Süd");
  EXPECT_EQ(
      call(service, "content_template",
           R"({"template":"{FIRMA}_{kennung}_{ort}","row":{"company":"Muster GmbH","station":4711,"ort":"Hamburg"}})"),
      "Muster_GmbH_4711_Hamburg");
  EXPECT_FALSE(service.call("slug_value", Json::parse(R"({"text":5})")).ok());

  // With no values the name falls back to a prefix plus the fallback text; the "clean" preset
  // changes that prefix.
  EXPECT_EQ(call(service, "build_filename_base", R"({"values":{},"scheme":"company-branch-city","fallback":"URL"})"),
            "Lumora-QR URL");
  EXPECT_EQ(call(service, "build_filename_base",
                 R"({"values":{},"scheme":"company-branch-city","preset":"clean","fallback":"VCARD"})"),
            "QR VCARD");
  // An empty scheme takes the preset's filenameScheme.
  EXPECT_EQ(
      call(service, "build_filename_base",
           R"({"values":{"station":"4711","city":"Hamburg"},"scheme":"","preset":{"filenameScheme":"city-station"}})"),
      "4711 Hamburg");
  // A company given in the values wins over the preset's defaultCompany.
  EXPECT_EQ(call(service, "build_filename_base",
                 R"({"values":{"company":"Muster GmbH","station":"4711","branch":"Zentrale","city":"Hamburg"},)"
                 R"("scheme":"company-station-branch-city","preset":{"defaultCompany":"X"}})"),
            "Muster GmbH 4711 Zentrale Hamburg");
  // An unknown preset id fails with presetNotFoundMessage instead of using a default template.
  auto unknown = service.call("build_filename_base", Json::parse(R"({"preset":"gibt-es-nicht"})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.message(), "Es gibt keine Vorlage „gibt-es-nicht“.");
}

// run_batch takes the print options of the command line: PDFs and their
// width, the check that lists rows, the strict one that fails, the report.
TEST(BatchCommands, RunBatchListsUnreadableRowsAndFailsOnlyWhenStrict) {
  testing::DataHome home;
  testing::TempDir dir;
  CommandService service;
  Json args = Json::object();
  args["path"] = kSample;
  args["out"] = (dir.path() / "codes.zip").string();
  args["scheme"] = "company-station-city";
  args["format"] = "pdf";
  args["sizeMm"] = 30;
  args["verify"] = true;
  // Equal foreground and background make every code unreadable, so the check lists both rows;
  // without strict mode the batch still succeeds with a warning.
  args["design"] = {{"foreground", "#F8FAFC"}, {"background", "#F8FAFC"}};
  auto listed = service.call("run_batch", args);
  ASSERT_TRUE(listed.ok()) << listed.message();
  EXPECT_EQ(toCompactJson((*listed)["unreadable"]),
            R"([{"row":2,"name":"Muster GmbH 4711 Hamburg"},{"row":3,"name":"Muster GmbH 4712 Berlin"}])");
  EXPECT_EQ((*listed)["message"], "✓ 2 QR-Codes als PDF erstellt. ZIP ist bereit.");
  EXPECT_EQ((*listed)["warning"],
            "Beim Prüfen nicht lesbar: Zeile 2 (Muster GmbH 4711 Hamburg), Zeile 3 (Muster GmbH 4712 Berlin). Bitte "
            "Farben mit mehr Kontrast oder ein kleineres Logo wählen.");

  // The same finding fails the whole run once verifyStrict is set.
  args["verifyStrict"] = true;
  args["out"] = (dir.path() / "strict.zip").string();
  auto strict = service.call("run_batch", args);
  ASSERT_FALSE(strict.ok());
  EXPECT_NE(strict.message().find("lassen sich beim Prüfen nicht lesen"), std::string::npos);

  args.erase("design");
  args["verifyStrict"] = false;
  args["format"] = "all";
  args["report"] = true;
  args["out"] = (dir.path() / "report.zip").string();
  auto report = service.call("run_batch", args);
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ((*report)["entries"], 10);
  EXPECT_EQ((*report)["unreadable"], Json::array());
  // With the default design both codes read back, so the result has no warning key at all.
  EXPECT_FALSE(report->contains("warning"));
  // The width is checked against 10 to 1000 mm; 2000 is refused.
  args["sizeMm"] = 2000;
  EXPECT_EQ(service.call("run_batch", args).message(), "Die Breite muss zwischen 10 und 1000 mm liegen.");
}

// A batch takes the request's design with its optional fields: every code
// of a framed design with its own marker colour is checked and reads back;
// a bad field is refused before anything is written.
TEST(BatchCommands, RunBatchDrawsTheOptionalDesignFields) {
  testing::DataHome home;
  testing::TempDir dir;
  CommandService service;
  Json args = Json::object();
  args["path"] = kSample;
  args["out"] = (dir.path() / "rahmen.zip").string();
  args["format"] = "png";
  args["verify"] = true;
  args["verifyStrict"] = true;
  args["design"] = Json::parse(R"({"markerColor":"#E11D48","margin":3,"errorCorrection":"Q",)"
                               R"("frame":{"style":"bottom","text":"Jetzt scannen","color":"#1D4ED8"}})");
  auto run = service.call("run_batch", args);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ((*run)["unreadable"], Json::array());
  EXPECT_EQ((*run)["message"], "✓ 2 QR-Codes als PNG erstellt. ZIP ist bereit.");

  // An invalid frame style is refused before any output exists, so no ZIP is left at the target
  // path.
  args["design"]["frame"]["style"] = "links";
  args["out"] = (dir.path() / "falsch.zip").string();
  auto refused = service.call("run_batch", args);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Ungültiger Rahmen „links“: erlaubt sind bottom, top oder bubble.");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "falsch.zip"));
}

}  // namespace
}  // namespace lumora::app
