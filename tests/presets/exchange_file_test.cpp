#include "presets/exchange_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "presets/state_store.h"
#include "tests/support/temp_dir.h"

namespace lumora::presets {
namespace {

using Ids = std::vector<std::string>;

constexpr std::int64_t kNow = 1715000000042;  // 2024-05-06T12:53:20.042Z

// Answers every overwrite question the same way and remembers the names asked about.
struct Answers {
  bool overwrite = true;
  Ids asked;
  OverwriteQuestion question() {
    return [this](const Preset& incoming) -> core::Result<bool> {
      asked.push_back(incoming.name);
      return overwrite;
    };
  }
};

// A library on a real state file in a fresh folder, with a fixed clock.
class ExchangeTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  StateStore store{dir.path()};
  PresetLibrary library = makeLibrary();
  Answers answers;

  PresetLibrary makeLibrary() {
    PresetLibrary made(appConfig(), store, [] { return kNow; });
    made.refresh();
    return made;
  }
  core::Result<ImportReport> import(const std::string& text) {
    return importPresetsFile(library, text, answers.question());
  }
  Ids customIds() const {
    Ids ids;
    for (const Preset& preset : library.customPresets()) ids.push_back(preset.id);
    return ids;
  }
};

TEST_F(ExchangeTest, ExportWritesTheExactFileForm) {
  ASSERT_TRUE(
      import(R"([{"id":"custom-m","name":"Müller & Söhne","logoSize":0.25,"logo":"data:image/png;base64,AA"}])"));
  auto file = exportPresets(library, {"custom-m"}, kNow);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->fileName, "Müller & Söhne.json");
  EXPECT_EQ(file->text,
            "{\n"
            "  \"schema\": \"lumora-qr-presets\",\n"
            "  \"schemaVersion\": 1,\n"
            "  \"exportedAt\": \"2024-05-06T12:53:20.042Z\",\n"
            "  \"presets\": [\n"
            "    {\n"
            "      \"id\": \"custom-m\",\n"
            "      \"name\": \"Müller & Söhne\",\n"
            "      \"subtitle\": \"Eigene Vorlage\",\n"
            "      \"foreground\": \"#0F172A\",\n"
            "      \"background\": \"#FFFFFF\",\n"
            "      \"dotStyle\": \"rounded\",\n"
            "      \"cornerStyle\": \"extra-rounded\",\n"
            "      \"cornerDotStyle\": \"rounded\",\n"
            "      \"logo\": \"data:image/png;base64,AA\",\n"
            "      \"logoSize\": 0.25,\n"
            "      \"filenamePrefix\": \"QR\",\n"
            "      \"defaultCompany\": \"\",\n"
            "      \"filenameScheme\": \"station-city\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(exchangeFileText({}, 0),
            "{\n  \"schema\": \"lumora-qr-presets\",\n  \"schemaVersion\": 1,\n"
            "  \"exportedAt\": \"1970-01-01T00:00:00.000Z\",\n  \"presets\": []\n}");
}

TEST_F(ExchangeTest, ExportNamesAndRefusals) {
  EXPECT_EQ(exportAllCustomPresets(library, kNow).message(), kNoCustomPresetsMessage);
  ASSERT_TRUE(import(R"([{"id":"custom-q","name":"???"},{"id":"custom-n","name":"A/B: Nord."}])"));
  EXPECT_EQ(exportPresets(library, {"custom-q"}, kNow)->fileName, "QR-Vorlage.json");
  EXPECT_EQ(exportPresets(library, {"custom-n"}, kNow)->fileName, "A B Nord.json");
  EXPECT_EQ(exportPresets(library, {"clean"}, kNow).message(), kBuiltinNotExportedMessage);
  EXPECT_EQ(exportPresets(library, {"custom-x"}, kNow).message(), "Es gibt keine Vorlage „custom-x“.");
  auto all = exportAllCustomPresets(library, kNow);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->fileName, "Lumora-QR-Eigene-Vorlagen.json");
  const Json exported = Json::parse(all->text);
  EXPECT_EQ(exported["presets"].size(), 2u);
  EXPECT_EQ(exported["presets"][1]["id"], "custom-n");
}

TEST_F(ExchangeTest, ImportAcceptsFourForms) {
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {R"([{"name":"Array"}])", "Array"},
      {R"({"schema":"other","presets":[{"name":"Export"}]})", "Export"},
      {R"({"preset":{"name":"Eingepackt"}})", "Eingepackt"},
      {R"({"name":"Einzeln","preset":0})", "Einzeln"},
      {"\xEF\xBB\xBF{\"name\":\"Mit BOM \xFF\"}", "Mit BOM \uFFFD"},
  };
  for (const auto& c : cases) {
    auto report = import(c.file);
    ASSERT_TRUE(report) << c.file << ": " << report.message();
    EXPECT_EQ(report->message(), "1 Vorlage(n) importiert.");
    EXPECT_EQ(library.customPresets().back().name, c.name);
  }
  // Made ids: same name in the same millisecond still gives different ids.
  ASSERT_TRUE(import(R"([{"name":"Zwilling"},{"name":"Zwilling","id":"team-1"}])"));
  EXPECT_EQ(customIds().back(), "custom-zwilling-lvuypx62-2");
  EXPECT_EQ(customIds()[customIds().size() - 2], "custom-zwilling-lvuypx62");
  EXPECT_TRUE(answers.asked.empty());
}

TEST_F(ExchangeTest, ExistingIdsAreAskedAboutOneByOne) {
  ASSERT_TRUE(import(R"([{"id":"custom-a","name":"A"},{"id":"custom-b","name":"B"}])"));
  ASSERT_TRUE(library.setPresetVisibility("custom-a", false));

  // Overwriting keeps the place and shows the hidden template again.
  auto report = import(R"({"presets":[{"id":"custom-a","name":"A neu"},{"id":"custom-c","name":"C"}]})");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message(), "1 Vorlage(n) importiert, 1 aktualisiert.");
  EXPECT_EQ(answers.asked, Ids{"A neu"});
  EXPECT_EQ(customIds(), (Ids{"custom-a", "custom-b", "custom-c"}));
  EXPECT_EQ(library.customPresets()[0].name, "A neu");
  EXPECT_TRUE(library.isVisible("custom-a"));

  // Two elements of one id: the second asks about the first.
  report = import(R"([{"id":"custom-d","name":"D1"},{"id":"custom-d","name":"D2"}])");
  EXPECT_EQ(report->message(), "1 Vorlage(n) importiert, 1 aktualisiert.");
  EXPECT_EQ(library.find("custom-d")->name, "D2");

  // Every question declined, or nothing in the file: nothing changes, and the
  // unchanged lists are stored.
  answers.overwrite = false;
  const std::string before = library.stateDocument();
  EXPECT_EQ(import(R"([{"id":"custom-b","name":"B neu"}])")->message(), "0 Vorlage(n) importiert.");
  EXPECT_EQ(import("[]")->message(), "0 Vorlage(n) importiert.");
  EXPECT_EQ(library.stateDocument(), before);
  EXPECT_EQ(testing::readBytes(dir.path() / "qr-state.json"), before);
}

TEST_F(ExchangeTest, AFaultyElementFailsTheWholeFile) {
  ASSERT_TRUE(import(R"([{"id":"custom-a","name":"A"}])"));
  const std::string before = library.stateDocument();
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {R"([{"id":"custom-a","name":"A neu"},{"name":"B"},{"subtitle":"ohne Namen"}])",
       "Import fehlgeschlagen: Vorlagenname fehlt."},
      {"null", "Import fehlgeschlagen: Ungültige Vorlagendaten."},
      {"5", "Import fehlgeschlagen: Ungültige Vorlagendaten."},
      {R"("text")", "Import fehlgeschlagen: Ungültige Vorlagendaten."},
      {R"({"preset":null})", "Import fehlgeschlagen: Vorlagenname fehlt."},
      {R"([{"name":"B"},)", "Import fehlgeschlagen: Ungültiges JSON an Position 15."},
  };
  for (const auto& c : cases) {
    auto report = import(c.file);
    ASSERT_FALSE(report) << c.file;
    EXPECT_EQ(report.message(), c.message);
  }
  EXPECT_TRUE(answers.asked.empty());  // nothing is asked before every element passed
  EXPECT_EQ(library.stateDocument(), before);

  // A question that cannot be answered ends the import with nothing taken over.
  auto refused = importPresetsFile(library, R"([{"name":"Neu"},{"id":"custom-a","name":"A"}])",
                                   [](const Preset&) -> core::Result<bool> { return core::Error{"Abgebrochen."}; });
  EXPECT_EQ(refused.message(), "Abgebrochen.");
  EXPECT_EQ(library.stateDocument(), before);
}

TEST_F(ExchangeTest, FilesUpToThreeMillionBytesAreRead) {
  std::string file = R"([{"name":"Gross"}])";
  file.append(kMaxImportBytes - file.size(), ' ');
  ASSERT_EQ(file.size(), 3'000'000u);
  EXPECT_TRUE(import(file));
  file += ' ';
  EXPECT_EQ(import(file).message(), "Die JSON-Datei ist zu groß.");
}

TEST_F(ExchangeTest, AFailedWriteTakesNothingOver) {
  // The import runs in a child process whose files may not grow beyond 16
  // bytes, as on a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit fileSize{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    std::signal(SIGXFSZ, SIG_IGN);
    const auto report = import(R"([{"name":"A"}])");
    ::_exit(!report && report.message() == kStoreFailedMessage && library.customPresets().empty() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "qr-state.json"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "qr-state.json.lock");  // no partial temporary file
  }
}

// Two programs on one state file, each with its own working copy (the window
// and a `lumora-qr presets` command): every change starts from what is stored
// then, so neither loses the other's change.
TEST_F(ExchangeTest, ChangesOfAnotherProgramAreKept) {
  PresetLibrary window = makeLibrary();
  ASSERT_TRUE(import(R"([{"id":"custom-a","name":"A"}])"));
  EXPECT_TRUE(window.customPresets().empty());  // its copy is older
  ASSERT_TRUE(window.setPresetVisibility("clean", false));
  EXPECT_EQ(window.customPresets().size(), 1u);
  EXPECT_FALSE(window.isVisible("clean"));
  EXPECT_TRUE(window.isVisible("custom-a"));
  // An import plans on the stored state too: the window's template now exists,
  // so importing it again asks.
  ASSERT_TRUE(importPresetsFile(window, R"([{"id":"custom-b","name":"B"}])", answers.question()));
  auto report = import(R"([{"id":"custom-b","name":"B2"}])");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message(), "0 Vorlage(n) importiert, 1 aktualisiert.");
  EXPECT_EQ(answers.asked, Ids{"B2"});
  EXPECT_EQ(customIds(), (Ids{"custom-a", "custom-b"}));
  EXPECT_EQ(testing::readBytes(dir.path() / "qr-state.json"), library.stateDocument());
  EXPECT_FALSE(library.isVisible("clean"));  // the window's change stayed
}

TEST_F(ExchangeTest, ExportThenImportOnAFreshStateGivesTheSameTemplates) {
  ASSERT_TRUE(import(R"([{"name":"Eins","foreground":"#ff0066","dotStyle":"dots","logoSize":"0.27"},)"
                     R"({"name":"Zwei · ü 😀","logo":"data:image/webp;base64,UklG","filenameScheme":"city-station"},)"
                     R"({"id":"Custom-Team.A_1","name":"Team","defaultCompany":"Muster GmbH"}])"));
  ASSERT_TRUE(library.setPresetVisibility("Custom-Team.A_1", false));
  const std::string exported = exportAllCustomPresets(library, kNow)->text;

  testing::TempDir otherMachine;
  StateStore otherStore(otherMachine.path());
  PresetLibrary fresh(appConfig(), otherStore);
  auto report = importPresetsFile(fresh, exported, answers.question());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message(), "3 Vorlage(n) importiert.");
  EXPECT_EQ(fresh.customPresets(), library.customPresets());
  EXPECT_TRUE(fresh.isVisible("Custom-Team.A_1"));  // every imported template is visible
  EXPECT_EQ(exportAllCustomPresets(fresh, kNow)->text, exported);

  // A restart reads the file back into the same state, byte for byte.
  const std::string onDisk = testing::readBytes(otherMachine.path() / "qr-state.json");
  EXPECT_EQ(onDisk, fresh.stateDocument());
  PresetLibrary restarted(appConfig());
  const Json document = Json::parse(onDisk);
  EXPECT_TRUE(restarted.adopt(&document).empty());
  EXPECT_EQ(restarted.stateDocument(), onDisk);
}

// The optional design fields travel through export, import and the state
// file; files without them stay as they were, and a bad value ends the
// import with its German message.
TEST_F(ExchangeTest, DesignFieldsSurviveExportAndImport) {
  const std::string withFields =
      R"([{"id":"custom-rahmen","name":"Rahmen","markerColor":"#E11D48","errorCorrection":"Q","margin":2,)"
      R"("frame":{"style":"bubble","color":"#1D4ED8","textColor":"#FDE047","text":"Grüße – 5 €"}},)"
      R"({"id":"custom-alt","name":"Alt"},)"
      R"({"id":"custom-nur-rahmen","name":"Nur Rahmen","frame":{"style":"top"}}])";
  ASSERT_TRUE(import(withFields));
  const Preset* framed = library.find("custom-rahmen");
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->extras.markerColor, "#E11D48");
  EXPECT_EQ(framed->extras.errorCorrection, core::ErrorCorrectionLevel::Q);
  EXPECT_EQ(framed->extras.margin, 2);
  EXPECT_EQ(framed->extras.frame, (core::Frame{core::FrameStyle::Bubble, "#1D4ED8", "#FDE047", "Grüße – 5 €"}));
  EXPECT_TRUE(library.find("custom-alt")->extras.empty());
  EXPECT_EQ(library.find("custom-nur-rahmen")->extras.frame->text, "Jetzt scannen");
  EXPECT_EQ(presetDesign(*framed).extras, framed->extras);

  const std::string exported = exportAllCustomPresets(library, kNow)->text;
  const Json file = Json::parse(exported);
  const Json& records = file["presets"];
  EXPECT_EQ(records[0]["frame"]["style"], "bubble");
  EXPECT_EQ(records[0]["margin"], 2);
  // A template without the fields is written without them.
  for (const char* key : {"markerColor", "errorCorrection", "margin", "frame"}) {
    EXPECT_FALSE(records[1].contains(key)) << key;
  }
  testing::TempDir otherMachine;
  StateStore otherStore(otherMachine.path());
  PresetLibrary fresh(appConfig(), otherStore);
  ASSERT_TRUE(importPresetsFile(fresh, exported, answers.question()));
  EXPECT_EQ(fresh.customPresets(), library.customPresets());
  EXPECT_EQ(exportAllCustomPresets(fresh, kNow)->text, exported);

  const std::string before = library.stateDocument();
  const struct {
    const char* file;
    const char* message;
  } bad[] = {
      {R"({"name":"X","margin":12})", "Import fehlgeschlagen: Ungültiger Rand „12“: erlaubt sind 2 bis 10 Module."},
      {R"({"name":"X","margin":"4"})",
       "Import fehlgeschlagen: Ungültiger Rand: erwartet wird eine Zahl von 2 bis 10 Modulen."},
      {R"({"name":"X","errorCorrection":"h"})",
       "Import fehlgeschlagen: Ungültige Fehlerkorrektur „h“: erlaubt sind L, M, Q oder H."},
      {R"({"name":"X","markerColor":"pink"})",
       "Import fehlgeschlagen: Ungültige Markerfarbe „pink“: erwartet wird #RGB oder #RRGGBB."},
      {R"({"name":"X","frame":{"style":"left"}})",
       "Import fehlgeschlagen: Ungültiger Rahmen „left“: erlaubt sind bottom, top oder bubble."},
      {R"({"name":"X","frame":{"style":"top","text":"0123456789012345678901234567890"}})",
       "Import fehlgeschlagen: Rahmentext ist zu lang: höchstens 30 Zeichen."},
      {R"({"name":"X","frame":{"style":"top","color":"#12"}})",
       "Import fehlgeschlagen: Ungültige Rahmenfarbe „#12“: erwartet wird #RGB oder #RRGGBB."},
      {R"({"name":"X","frame":"bottom"})",
       "Import fehlgeschlagen: Ungültiger Rahmen: erwartet wird {style, color, textColor, text}."},
  };
  for (const auto& c : bad) {
    auto report = import(c.file);
    ASSERT_FALSE(report) << c.file;
    EXPECT_EQ(report.message(), c.message);
  }
  EXPECT_EQ(library.stateDocument(), before);
}

}  // namespace
}  // namespace lumora::presets
