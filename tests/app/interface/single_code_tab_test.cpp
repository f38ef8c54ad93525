// The single-code form driven through ui_event as the page drives it.
#include <gtest/gtest.h>

#include "app/interface/template_naming.h"
#include "tests/support/page.h"

namespace lumora::app {
namespace {

using testing::Page;

Json renderSvg(Page& page, const std::string& data, const Json& design) {
  auto svg = page.service().call("render_svg", Json{{"data", data}, {"design", design}});
  EXPECT_TRUE(svg.ok()) << svg.message();
  return svg.ok() ? svg.value() : Json();
}

Json lumoraDesign() {
  return Json{{"foreground", "#0F172A"},
              {"background", "#F8FAFC"},
              {"dotStyle", "rounded"},
              {"cornerStyle", "extra-rounded"},
              {"logoSize", 0.2}};
}

TEST(SingleCodeTab, StartShowsTheHintAndTheDefaultTemplate) {
  Page page;
  page.start();
  EXPECT_EQ(page.checkText, "Bitte zuerst ein Ziel eingeben.");
  EXPECT_EQ(page.checkKind, "warn");
  EXPECT_EQ(page.statusText, "");  // the pill keeps the document's "Bereit"
  EXPECT_EQ(page.text("filenamePreview"), "Lumora-QR URL.png");
  EXPECT_EQ(page.value("presetSelect"), "lumora");
  EXPECT_EQ(page.value("batchPreset"), "lumora");
  EXPECT_EQ(page.value("fgHex"), "#0F172A");
  EXPECT_EQ(page.value("filenameScheme"), "company-branch-city");
  EXPECT_EQ(page.text("versionBadge"), "Version 0.1.3 Desktop");
  EXPECT_EQ(page.drawings, 0);
  EXPECT_EQ(page.fields[0]["key"], "url");
}

TEST(SingleCodeTab, AnUnknownControlIsReportedInGerman) {
  Page page;
  page.start();
  EXPECT_EQ(page.failureOf(Json{{"control", "gibtsNicht"}, {"event", "click"}}),
            "Unbekanntes Bedienelement „gibtsNicht“.");
}

// Typing draws at once; the pill and the line say what the stage shows.
TEST(SingleCodeTab, TypingDrawsAndAnEmptyTargetKeepsTheDrawing) {
  Page page;
  page.start();
  page.type("url", "a");
  EXPECT_EQ(page.drawing, renderSvg(page, "https://a", lumoraDesign()));
  EXPECT_EQ(page.statusText, "Erzeugt");
  EXPECT_EQ(page.statusKind, "neutral");
  EXPECT_EQ(page.checkText, "Noch nicht geprüft.");
  const std::string drawn = page.drawing;
  page.type("url", "");
  EXPECT_EQ(page.checkText, "Bitte zuerst ein Ziel eingeben.");
  EXPECT_EQ(page.statusText, "Erzeugt");
  EXPECT_EQ(page.drawing, drawn);
  page.click("downloadPng");
  ASSERT_EQ(page.saved.size(), 1u);
  EXPECT_EQ(page.saved[0].name, "Lumora-QR URL.png");
}

// The check runs as a follow-up; a verdict that arrives after the drawing
// changed belongs to an older code and is dropped.
TEST(SingleCodeTab, TheCheckFollowsTheDrawingAndALateVerdictIsDropped) {
  Page page;
  page.start();
  page.type("url", "example.com");
  page.click("generateBtn");
  EXPECT_EQ(page.statusText, "Geprüft");
  EXPECT_EQ(page.statusKind, "ok");
  EXPECT_EQ(page.checkText, "QR-Code erfolgreich zurückgelesen.");
  EXPECT_EQ(page.checkKind, "ok");

  // The check of a drawing that has since changed arrives late.
  page.holdFollowUps = true;
  page.click("generateBtn");
  EXPECT_EQ(page.statusText, "Prüfe …");
  ASSERT_TRUE(page.heldFollowUp);
  const Json late = *page.heldFollowUp;
  page.type("url", "example.com/neu");
  const size_t before = page.operations.size();
  page.send(late);
  EXPECT_EQ(page.operations.size(), before) << "nothing is drawn for a late verdict";
  EXPECT_EQ(page.statusText, "Erzeugt");
  EXPECT_EQ(page.checkText, "Noch nicht geprüft.");
}

// A text too long for a QR code: the error in both places, the stage and the
// saved file keep the last drawing.
TEST(SingleCodeTab, AnOverflowKeepsTheLastDrawing) {
  Page page;
  page.start();
  page.change("qrType", "text");
  EXPECT_EQ(page.fields[0]["key"], "text");
  EXPECT_EQ(page.text("filenamePreview"), "Lumora-QR TEXT.png");
  page.type("text", "kurz");
  const std::string drawn = page.drawing;
  const int drawings = page.drawings;
  page.type("text", std::string(1274, 'x'));
  EXPECT_EQ(page.statusText, "Fehler");
  EXPECT_EQ(page.statusKind, "error");
  EXPECT_EQ(page.checkText, "code length overflow. (10212>10208)");
  EXPECT_EQ(page.checkKind, "error");
  EXPECT_EQ(page.drawings, drawings);
  page.click("generateBtn");  // the check is not asked for a failed drawing
  EXPECT_EQ(page.statusText, "Fehler");
  page.click("downloadSvg");
  ASSERT_EQ(page.saved.size(), 1u);
  EXPECT_EQ(page.saved[0].bytes, drawn);
}

TEST(SingleCodeTab, ColoursFollowTheirPickersAndSwap) {
  Page page;
  page.start();
  page.type("url", "a");
  const int drawings = page.drawings;
  page.input("fgHex", "#12");  // incomplete: nothing drawn, the picker stays
  EXPECT_EQ(page.drawings, drawings);
  EXPECT_EQ(page.value("fgColor"), "#0F172A");
  page.input("fgColor", "#fc2667");
  EXPECT_EQ(page.value("fgHex"), "#FC2667");
  EXPECT_EQ(page.drawings, drawings + 1);
  page.click("swapColorsBtn");
  EXPECT_EQ(page.value("fgHex"), "#F8FAFC");
  EXPECT_EQ(page.value("bgHex"), "#FC2667");
  EXPECT_EQ(page.drawing, renderSvg(page, "https://a", [] {
              Json design = lumoraDesign();
              design["foreground"] = "#F8FAFC";
              design["background"] = "#FC2667";
              return design;
            }()));

  // A text that is no complete colour draws with the colour its picker still shows.
  page.input("bgHex", "#ab");
  page.type("url", "b");
  EXPECT_EQ(page.drawing, renderSvg(page, "https://b", [] {
              Json design = lumoraDesign();
              design["foreground"] = "#F8FAFC";
              design["background"] = "#FC2667";
              return design;
            }()));
}

// The design controls as a table: each input, what the drawing then takes.
TEST(SingleCodeTab, EachDesignControlReachesTheDrawing) {
  const struct {
    const char* control;
    const char* value;
    const char* field;
    Json drawn;
    const char* label;  // the logo-size label, where it changes
  } cases[] = {
      {"dotStyle", "dots", "dotStyle", "dots", ""},
      {"cornerStyle", "square", "cornerStyle", "square", ""},
      {"logoSize", "0.25", "logoSize", 0.25, "25 %"},
      {"bgColor", "#ffffff", "background", "#FFFFFF", ""},
  };
  for (const auto& c : cases) {
    Page page;
    page.start();
    page.type("url", "design.example");
    page.input(c.control, c.value);
    Json design = lumoraDesign();
    design[c.field] = c.drawn;
    EXPECT_EQ(page.drawing, renderSvg(page, "https://design.example", design)) << c.control;
    if (*c.label != '\0') {
      EXPECT_EQ(page.text("logoSizeLabel"), c.label);
    }
  }
}

// The file name follows the metadata and the scheme list; a template whose
// scheme the list does not offer leaves the list without a choice.
TEST(SingleCodeTab, TheFileNameFollowsMetadataAndScheme) {
  Page page;
  page.start();
  const struct {
    const char* control;
    const char* value;
    const char* name;
  } steps[] = {
      {"metaCompany", "Muster GmbH", "Muster GmbH URL.png"},
      {"metaBranch", "Zentrale", "Muster GmbH Zentrale.png"},
      {"metaCity", "Hamburg", "Muster GmbH Zentrale Hamburg.png"},
      {"metaStation", "4711", "Muster GmbH Zentrale Hamburg.png"},
      {"filenameScheme", "company-station-city", "Muster GmbH 4711 Hamburg.png"},
      {"filenameScheme", "company-station-branch-city", "Muster GmbH 4711 Zentrale Hamburg.png"},
  };
  for (const auto& step : steps) {
    page.input(step.control, step.value);
    EXPECT_EQ(page.text("filenamePreview"), step.name) << step.control << " " << step.value;
  }

  presets::Preset own;
  own.id = "custom-ort-1";
  own.name = "Ort zuerst";
  own.subtitle = "Eigene Vorlage";
  own.foreground = "#111111";
  own.background = "#FFFFFF";
  own.filenamePrefix = "OZ";
  own.filenameScheme = core::FilenameScheme::CityStation;
  ASSERT_TRUE(page.service().session().presets().savePreset(own, ""));
  page.change("presetSelect", "custom-ort-1");
  EXPECT_EQ(page.value("filenameScheme"), "");
  EXPECT_EQ(page.value("metaCompany"), "");
  EXPECT_EQ(page.text("filenamePreview"), "4711 Hamburg.png");
  EXPECT_EQ(page.text("previewPresetName"), "Ort zuerst");
}

TEST(SingleCodeTab, ALogoIsTakenRefusedAndRemoved) {
  Page page;
  page.start();
  page.type("url", "logo.example");
  const std::string plain = page.drawing;
  page.choose("customLogo", "gross.png", std::string(2'000'001, 'x'));
  EXPECT_EQ(page.alerts, std::vector<std::string>{"Bitte ein Logo unter 2 MB verwenden."});
  EXPECT_TRUE(page.element("customLogo").cleared);
  EXPECT_EQ(page.drawing, plain);
  page.choose("customLogo", "kaputt.png", "kein Bild");
  EXPECT_EQ(page.alerts.back(),
            "Das Logo konnte nicht gelesen werden. Bitte eine PNG-, JPEG-, WebP- oder SVG-Datei verwenden.");
  page.choose("customLogo", "logo.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>)");
  EXPECT_NE(page.drawing.find("<image"), std::string::npos);
  page.unchoose("customLogo");
  EXPECT_EQ(page.drawing, plain);
}

TEST(SingleCodeTab, OnlyTheOfferedSchemesShowInTheLists) {
  using core::FilenameScheme;
  EXPECT_TRUE(isOfferedScheme(FilenameScheme::CompanyStationCity));
  EXPECT_TRUE(isOfferedScheme(FilenameScheme::CompanyBranchCity));
  EXPECT_TRUE(isOfferedScheme(FilenameScheme::CompanyStationBranchCity));
  EXPECT_FALSE(isOfferedScheme(FilenameScheme::StationCity));
  EXPECT_FALSE(isOfferedScheme(FilenameScheme::CityStation));
}

}  // namespace
}  // namespace lumora::app
