#include <gtest/gtest.h>

#include "presets/json_text.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace lumora {
namespace {

using testing::readBytes;
using testing::runCli;
using testing::writeBytes;

class PresetsCliTest : public ::testing::Test {
 protected:
  testing::DataHome home;
  testing::TempDir files;

  std::string file(const std::string& name, const std::string& contents) {
    const auto path = files.path() / name;
    writeBytes(path, contents);
    return path.string();
  }
};

TEST_F(PresetsCliTest, ListsTheLibraryInOrder) {
  auto list = runCli("presets list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "* lumora  Lumora – Navy / Pink  [Fest, Sichtbar]\n"
            "  clean   Clean – Schwarz / Weiß  [Fest, Sichtbar]\n"
            "  custom  Eigene CI – Logo & Farben frei  [Fest, Sichtbar]\n");
  auto json = runCli("presets list --json");
  const Json entries = Json::parse(json.out);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(
      entries[1].dump(),
      R"({"id":"clean","name":"Clean","subtitle":"Schwarz / Weiß","builtin":true,"visible":true,"active":false})");
  const Json info = Json::parse(runCli("presets info lumora").out);
  EXPECT_EQ(info.size(), 13u);
  EXPECT_EQ(info["filenamePrefix"], "Lumora-QR");
  EXPECT_FALSE(std::filesystem::exists(home.stateFile()));  // reading stores nothing
  auto missing = runCli("presets info custom-x");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Es gibt keine Vorlage „custom-x“.\n");
}

TEST_F(PresetsCliTest, ShowingAndHiding) {
  EXPECT_EQ(runCli("presets hide lumora").out, "Vorlage „Lumora“ ist ausgeblendet.\n");
  EXPECT_EQ(runCli("presets hide clean").status, 0);
  auto last = runCli("presets hide custom");
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.err, "Mindestens eine Vorlage muss sichtbar bleiben.\n");
  EXPECT_EQ(readBytes(home.stateFile()), R"({"customPresets":[],"visiblePresets":["custom"]})");
  const std::string list = runCli("presets list").out;
  EXPECT_EQ(list.substr(0, list.find('\n')), "  lumora  Lumora – Navy / Pink  [Fest, Ausgeblendet]");
  EXPECT_EQ(runCli("presets show clean").out, "Vorlage „Clean“ ist sichtbar.\n");
  EXPECT_EQ(readBytes(home.stateFile()), R"({"customPresets":[],"visiblePresets":["custom","clean"]})");
  EXPECT_EQ(runCli("presets show-all").out, "Alle Vorlagen sind sichtbar.\n");
  EXPECT_EQ(readBytes(home.stateFile()), R"({"customPresets":[],"visiblePresets":["lumora","clean","custom"]})");
}

TEST_F(PresetsCliTest, ImportExportAndDelete) {
  const std::string templates =
      file("vorlagen.json", R"([{"id":"custom-team","name":"Team Süd","foreground":"#ff0066"},)"
                            R"({"name":"Ohne Kennung"}])");
  auto imported = runCli("presets import " + templates);
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.out, "2 Vorlage(n) importiert.\n");
  const std::string stored = readBytes(home.stateFile());

  // A restart reads the file; storing the same state again writes the same bytes.
  EXPECT_EQ(runCli("presets show custom-team").status, 0);
  EXPECT_EQ(readBytes(home.stateFile()), stored);

  auto asked = runCli("presets import " + templates);  // no terminal to ask on
  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(asked.err,
            "Vorlage „Team Süd“ existiert bereits. Mit --overwrite überschreiben oder mit --skip überspringen.\n");
  EXPECT_EQ(readBytes(home.stateFile()), stored);
  EXPECT_EQ(runCli("presets import --skip " + templates).out, "1 Vorlage(n) importiert.\n");
  EXPECT_EQ(runCli("presets import --overwrite " + templates).out, "1 Vorlage(n) importiert, 1 aktualisiert.\n");
  EXPECT_EQ(runCli("presets import --overwrite --skip " + templates).status, 2);
  auto broken = runCli("presets import " + file("kaputt.json", R"([{"subtitle":"x"}])"));
  EXPECT_EQ(broken.err, "Import fehlgeschlagen: Vorlagenname fehlt.\n");
  const std::string tooLarge = file("gross.json", "[]" + std::string(3'000'000, ' '));
  EXPECT_EQ(runCli("presets import " + tooLarge).err, "Die JSON-Datei ist zu groß.\n");

  const std::string target = (files.path() / "team.json").string();
  auto exported = runCli("presets export custom-team -o " + target);
  EXPECT_EQ(exported.out, "Exportiert nach „" + target + "“.\n");
  const Json one = Json::parse(readBytes(target));
  EXPECT_EQ(one["schema"], "lumora-qr-presets");
  EXPECT_EQ(one["presets"][0]["foreground"], "#FF0066");
  const Json all = Json::parse(runCli("presets export --all -o -").out);
  EXPECT_EQ(all["presets"].size(), 4u);
  EXPECT_EQ(runCli("presets export clean -o -").err, "Fest eingebaute Vorlagen werden nicht exportiert.\n");
  EXPECT_EQ(runCli("presets export -o -").status, 2);

  auto unconfirmed = runCli("presets delete custom-team");
  EXPECT_EQ(unconfirmed.status, 1);
  EXPECT_EQ(unconfirmed.err, "Löschen ohne Rückfrage braucht --yes.\n");
  EXPECT_EQ(runCli("presets delete custom-team --yes").out, "Vorlage „Team Süd“ gelöscht.\n");
  EXPECT_EQ(runCli("presets delete clean --yes").err, "Fest eingebaute Vorlagen können nicht gelöscht werden.\n");
  EXPECT_EQ(Json::parse(runCli("presets export --all -o -").out)["presets"].size(), 3u);
}

TEST_F(PresetsCliTest, DrawingCommandsStartFromATemplate) {
  auto standard = runCli("svg Hallo");
  EXPECT_NE(standard.out.find(R"(fill="#F8FAFC")"), std::string::npos);  // lumora's background
  auto clean = runCli("svg --preset clean Hallo");
  EXPECT_NE(clean.out.find(R"(fill="#111827")"), std::string::npos);
  auto overridden = runCli("svg --preset clean --foreground '#123456' Hallo");
  EXPECT_NE(overridden.out.find(R"(fill="#123456")"), std::string::npos);
  EXPECT_EQ(overridden.out.find(R"(fill="#111827")"), std::string::npos);

  runCli("presets import " + file("eigene.json", R"({"id":"custom-rot","name":"Rot","background":"#ff0000"})"));
  runCli("presets hide custom-rot");
  EXPECT_NE(runCli("svg --preset custom-rot Hallo").out.find(R"(fill="#FF0000")"), std::string::npos);
  auto unknown = runCli("svg --preset custom-nope Hallo");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "Es gibt keine Vorlage „custom-nope“.\n");
}

TEST_F(PresetsCliTest, ABrokenStateFileIsReportedAndKeptAside) {
  writeBytes(home.stateFile(), "{kaputt");
  auto list = runCli("presets list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err.rfind("lumora-qr: Desktop-Speicher konnte nicht geladen werden: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(home.stateFile()));
  std::vector<std::string> kept;  // beside the lock file, only the kept file
  for (const auto& entry : std::filesystem::directory_iterator(home.appFolder())) {
    if (entry.path().filename() != "qr-state.json.lock") kept.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].rfind("qr-state.json.broken-", 0), 0u);
}

}  // namespace
}  // namespace lumora
