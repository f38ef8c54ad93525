#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/command_service.h"
#include "app/commands/session.h"
#include "tests/support/temp_dir.h"

namespace lumora::app {
namespace {

using testing::readBytes;
using testing::writeBytes;

// A command service whose state file lives in a fresh data folder.
class PresetCommandsTest : public ::testing::Test {
 protected:
  testing::DataHome home;
  CommandService service;

  // The answer line for one request given as JSON text.
  std::string call(const std::string& name, const std::string& args = "{}") {
    return answerLine(service.call(name, Json::parse(args)));
  }
  Json result(const std::string& name, const std::string& args = "{}") {
    auto answer = service.call(name, Json::parse(args));
    EXPECT_TRUE(answer) << name << ": " << answer.message();
    return answer ? answer.value() : Json();
  }
};

TEST_F(PresetCommandsTest, StateCommandsStoreTheTextAsGiven) {
  EXPECT_EQ(call("load_qr_state"), R"({"ok":true,"result":null})");
  EXPECT_TRUE(std::filesystem::is_directory(home.appFolder()));
  for (const char* contents : {"", "kein JSON", R"({"customPresets":[],"visiblePresets":["clean"]})"}) {
    EXPECT_EQ(call("save_qr_state", Json{{"contents", contents}}.dump()), R"({"ok":true,"result":null})");
    EXPECT_EQ(readBytes(home.stateFile()), contents);
    EXPECT_EQ(service.call("load_qr_state", Json::object()).value(), contents);
  }
  EXPECT_FALSE(std::filesystem::exists(home.appFolder() / "qr-state.json.tmp"));
  EXPECT_EQ(call("load_qr_states"), R"({"ok":false,"error":"Command load_qr_states not found"})");
}

TEST_F(PresetCommandsTest, SaveStateArgumentErrors) {
  const std::string prefix = "invalid args `contents` for command `save_qr_state`: ";
  const struct {
    const char* args;
    const char* reason;
  } cases[] = {
      {"{}", "command save_qr_state missing required key contents"},
      {R"({"contents":5})", "invalid type: integer `5`, expected a string"},
      {R"({"contents":-5})", "invalid type: integer `-5`, expected a string"},
      {R"({"contents":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"contents":2.0})", "invalid type: floating point `2.0`, expected a string"},
      {R"({"contents":1e21})", "invalid type: floating point `1000000000000000000000.0`, expected a string"},
      {R"({"contents":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"contents":null})", "invalid type: null, expected a string"},
      {R"({"contents":[]})", "invalid type: sequence, expected a string"},
      {R"({"contents":{}})", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto answer = service.call("save_qr_state", Json::parse(c.args));
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.message(), prefix + c.reason);
  }
  EXPECT_FALSE(std::filesystem::exists(home.stateFile()));
}

TEST_F(PresetCommandsTest, LoadStateFailuresCarryTheSystemsText) {
  writeBytes(home.stateFile(), "\xFF");
  EXPECT_EQ(call("load_qr_state"), R"({"ok":false,"error":"stream did not contain valid UTF-8"})");
  std::filesystem::remove(home.stateFile());
  std::filesystem::create_directory(home.stateFile());
  EXPECT_EQ(call("load_qr_state"), R"j({"ok":false,"error":"Is a directory (os error 21)"})j");
  // The first save reads the library first, which keeps the unreadable entry aside.
  EXPECT_EQ(call("save_qr_state", R"({"contents":"x"})"), R"({"ok":true,"result":null})");
  EXPECT_EQ(readBytes(home.stateFile()), "x");
  size_t keptAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.appFolder())) {
    keptAside += entry.is_directory() && entry.path().filename().string().starts_with("qr-state.json.broken-");
  }
  EXPECT_EQ(keptAside, 1u);
}

TEST_F(PresetCommandsTest, TheLibraryFollowsADocumentStoredFromOutside) {
  EXPECT_EQ(result("presets_state")["active"], "lumora");
  ASSERT_TRUE(service.call("save_qr_state", {{"contents", R"({"customPresets":[{"id":"custom-a","name":"A"}],)"
                                                          R"("visiblePresets":["custom-a"]})"}}));
  Json state = result("presets_state");
  EXPECT_EQ(state["custom"][0]["id"], "custom-a");
  EXPECT_EQ(state["visible"], Json::array({"custom-a"}));
  EXPECT_EQ(state["active"], "custom-a");
  EXPECT_EQ(state["builtin"].size(), 3u);
  EXPECT_FALSE(state["builtin"][0].contains("_builtin"));

  ASSERT_TRUE(service.call("save_qr_state", {{"contents", "kein JSON"}}));
  state = result("presets_state");
  EXPECT_TRUE(state["custom"].empty());
  EXPECT_EQ(readBytes(home.stateFile()), "kein JSON");  // left as the page stored it
}

TEST_F(PresetCommandsTest, ABrokenStateFileIsKeptAsideBeforeItIsReplaced) {
  writeBytes(home.stateFile(), "{\"customPresets\":[");
  Session session([] { return std::int64_t{0}; });
  ASSERT_EQ(session.startupWarnings().size(), 1u);
  EXPECT_EQ(readBytes(home.appFolder() / "qr-state.json.broken-19700101T000000Z"), "{\"customPresets\":[");
  ASSERT_TRUE(session.presets().setPresetVisibility("clean", false));
  EXPECT_EQ(readBytes(home.stateFile()), R"({"customPresets":[],"visiblePresets":["lumora","custom"]})");
}

TEST_F(PresetCommandsTest, NormalizeAndMakeId) {
  EXPECT_EQ(
      call("normalize_preset", R"({"raw":{"name":" Team ","id":"custom-t","_builtin":true,"x":1}})"),
      R"({"ok":true,"result":{"id":"custom-t","name":"Team","subtitle":"Eigene Vorlage","foreground":"#0F172A",)"
      R"("background":"#FFFFFF","dotStyle":"rounded","cornerStyle":"extra-rounded","cornerDotStyle":"rounded",)"
      R"("logo":null,"logoSize":0.2,"filenamePrefix":"QR","defaultCompany":"","filenameScheme":"station-city"}})");
  EXPECT_EQ(
      result("normalize_preset", R"({"raw":{"name":"Team","id":"custom-t"},"preserveId":false,"nowMs":35})")["id"],
      "custom-team-z");
  EXPECT_EQ(call("normalize_preset", R"({"raw":null})"), R"({"ok":false,"error":"Ungültige Vorlagendaten."})");
  EXPECT_EQ(call("normalize_preset"), R"({"ok":false,"error":"Ungültige Vorlagendaten."})");
  EXPECT_EQ(call("make_preset_id", R"({"name":"Müller & Söhne","nowMs":1715000000000})"),
            R"({"ok":true,"result":"custom-muller-sohne-lvuypx4w"})");
  EXPECT_EQ(result("make_preset_id", R"({"nowMs":0})"), "custom-vorlage-0");
  for (const char* moment : {"-1", "1.5", "\"5\"", "1e20"}) {
    EXPECT_EQ(call("make_preset_id", std::string(R"({"name":"a","nowMs":)") + moment + "}"),
              R"({"ok":false,"error":"Ungültiger Wert für „nowMs“."})");
  }
}

TEST_F(PresetCommandsTest, ManagingTemplatesThroughCommands) {
  Json report = result("import_presets", R"({"contents":"[{\"id\":\"custom-a\",\"name\":\"A\"},{\"name\":\"B\"}]"})");
  EXPECT_EQ(report, Json::parse(R"({"added":2,"updated":0,"message":"2 Vorlage(n) importiert."})"));
  EXPECT_EQ(result("import_presets", R"({"contents":"{\"id\":\"custom-a\",\"name\":\"A2\"}"})")["message"],
            "0 Vorlage(n) importiert.");
  EXPECT_EQ(
      result("import_presets", R"({"contents":"{\"id\":\"custom-a\",\"name\":\"A2\"}","overwrite":true})")["message"],
      "0 Vorlage(n) importiert, 1 aktualisiert.");

  EXPECT_EQ(result("select_preset", R"({"id":"custom-a"})")["active"], "custom-a");
  Json state = result("set_preset_visibility", R"({"id":"custom-a","visible":false})");
  EXPECT_EQ(state["active"], "lumora");
  EXPECT_EQ(state["visible"].size(), 4u);
  EXPECT_EQ(result("show_all_presets")["visible"].size(), 5u);
  EXPECT_EQ(call("delete_preset", R"({"id":"lumora"})"),
            R"({"ok":false,"error":"Fest eingebaute Vorlagen können nicht gelöscht werden."})");
  EXPECT_EQ(result("delete_preset", R"({"id":"custom-a"})")["custom"].size(), 1u);
  EXPECT_EQ(call("select_preset", R"({"id":"custom-a"})"),
            R"({"ok":false,"error":"Es gibt keine Vorlage „custom-a“."})");

  const std::string stored = readBytes(home.stateFile());
  EXPECT_EQ(stored, service.session().presets().stateDocument());
  EXPECT_EQ(stored.rfind(R"({"customPresets":[{"id":"custom-b-)", 0), 0u);
}

TEST_F(PresetCommandsTest, ExportPresets) {
  ASSERT_TRUE(
      service.call("import_presets", {{"contents", R"([{"id":"custom-a","name":"A"},{"id":"custom-b","name":"B"}])"}}));
  const Json one = Json::parse(result("export_presets", R"({"ids":["custom-b"],"nowMs":0})").get<std::string>());
  EXPECT_EQ(one["exportedAt"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(one["presets"].size(), 1u);
  EXPECT_EQ(one["presets"][0]["id"], "custom-b");
  const Json all = Json::parse(result("export_presets", R"({"all":true})").get<std::string>());
  EXPECT_EQ(all["presets"].size(), 2u);
  EXPECT_EQ(call("export_presets", R"({"ids":["clean"]})"),
            R"({"ok":false,"error":"Fest eingebaute Vorlagen werden nicht exportiert."})");
  EXPECT_EQ(call("export_presets", R"({"ids":"custom-a"})"), R"({"ok":false,"error":"Ungültiger Wert für „ids“."})");
}

}  // namespace
}  // namespace lumora::app
