#include "app/interface/interface_controller.h"

#include <gtest/gtest.h>

#include "app/commands/session.h"
#include "tests/support/temp_dir.h"

namespace lumora::app {
namespace {

class InterfaceControllerTest : public ::testing::Test {
 protected:
  testing::DataHome home_;
  Session session_{[] { return int64_t{1'700'000'000'000}; }};
  InterfaceController& ui() { return session_.interface(); }

  Json event(std::string control, std::string value = "", std::string key = "") {
    Json e = {{"control", control}, {"event", "input"}, {"value", value}};
    if (!key.empty()) e["key"] = key;
    auto patch = ui().handle(e);
    EXPECT_TRUE(patch) << (patch ? "" : patch.message());
    return patch ? patch.value() : Json();
  }
};

TEST_F(InterfaceControllerTest, StartShowsTheHintAndTheDefaultTemplatesName) {
  auto start = ui().start();
  ASSERT_TRUE(start);
  const Json& elements = (*start)["elements"];
  EXPECT_EQ(elements["validationText"]["text"], "Bitte zuerst ein Ziel eingeben.");
  EXPECT_EQ(elements["validationText"]["className"], "validation warn");
  EXPECT_EQ(elements["filenamePreview"]["text"], "Lumora-QR URL.png");
  EXPECT_EQ(elements["presetSelect"]["value"], "lumora");
  EXPECT_FALSE(start->contains("stage"));
}

// A verdict that arrives after the drawing changed belongs to an older code.
TEST_F(InterfaceControllerTest, ALateVerdictIsDropped) {
  ASSERT_TRUE(ui().start());
  event("payload", "example.com", "url");
  Json generate = ui().handle({{"control", "generateBtn"}, {"event", "click"}}).value();
  ASSERT_TRUE(generate.contains("next"));
  EXPECT_EQ(generate["elements"]["statusPill"]["text"], "Prüfe …");
  Json check = generate["next"];

  event("payload", "example.com/neu", "url");
  auto late = ui().handle(check);
  ASSERT_TRUE(late);
  EXPECT_EQ(late.value(), Json::object());

  Json again = ui().handle({{"control", "generateBtn"}, {"event", "click"}}).value();
  Json verdict = ui().handle(again["next"]).value();
  EXPECT_EQ(verdict["elements"]["statusPill"]["text"], "Geprüft");
  EXPECT_EQ(verdict["elements"]["validationText"]["text"], "QR-Code erfolgreich zurückgelesen.");
}

TEST_F(InterfaceControllerTest, ColoursFollowTheirPickersAndSwap) {
  ASSERT_TRUE(ui().start());
  event("payload", "a", "url");
  EXPECT_FALSE(event("fgHex", "#12").contains("stage"));  // incomplete: nothing drawn
  Json picked = event("fgColor", "#fc2667");
  EXPECT_EQ(picked["elements"]["fgHex"]["value"], "#FC2667");
  EXPECT_TRUE(picked.contains("stage"));
  Json swapped = event("swapColorsBtn");
  EXPECT_EQ(swapped["elements"]["fgHex"]["value"], "#F8FAFC");
  EXPECT_EQ(swapped["elements"]["bgHex"]["value"], "#FC2667");
  EXPECT_EQ(ui().designFor().foreground, "#F8FAFC");

  // A text that is no complete colour draws with the colour its picker still shows.
  event("bgHex", "#ab");
  EXPECT_EQ(ui().designFor().background, "#FC2667");
}

TEST_F(InterfaceControllerTest, SchemeListsShowNoChoiceForSchemesTheyDoNotOffer) {
  ASSERT_TRUE(ui().start());
  auto stored = session_.presets().savePreset(
      [] {
        presets::Preset p;
        p.id = "custom-ort-1";
        p.name = "Ort zuerst";
        p.subtitle = "Eigene Vorlage";
        p.foreground = "#111111";
        p.background = "#FFFFFF";
        p.filenamePrefix = "OZ";
        p.filenameScheme = "city-station";
        return p;
      }(),
      "");
  ASSERT_TRUE(stored);
  Json selected = event("presetSelect", "custom-ort-1");
  EXPECT_EQ(selected["elements"]["filenameScheme"]["value"], "");
  event("metaStation", "4711");
  Json named = event("metaCity", "Hamburg");
  EXPECT_EQ(named["elements"]["filenamePreview"]["text"], "4711 Hamburg.png");
}

}  // namespace
}  // namespace lumora::app
