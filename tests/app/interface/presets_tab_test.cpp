// The templates tab driven through ui_event as the page drives it: the
// visibility list, the editor, deleting, import and export.
#include <gtest/gtest.h>

#include "presets/exchange_file.h"
#include "presets/preset_library.h"
#include "tests/support/page.h"

namespace lumora::app {
namespace {

using testing::Page;

presets::Preset ownTemplate(const std::string& id, const std::string& name) {
  presets::Preset preset;
  preset.id = id;
  preset.name = name;
  preset.subtitle = "Eigene Vorlage";
  preset.foreground = "#112233";
  preset.background = "#FFFFFF";
  preset.filenamePrefix = "EV";
  preset.filenameScheme = core::FilenameScheme::CompanyStationCity;
  return preset;
}

void addOwn(Page& page, const std::string& id, const std::string& name) {
  ASSERT_TRUE(page.service().session().presets().savePreset(ownTemplate(id, name), ""));
}

std::vector<std::string> rowIds(const Page& page) {
  std::vector<std::string> ids;
  for (const Json& row : page.rows) ids.push_back(row["id"]);
  return ids;
}

std::vector<std::string> buttonsOf(const Page& page, const std::string& id) {
  std::vector<std::string> controls;
  for (const Json& button : (*page.rowOf(id))["buttons"]) controls.push_back(button["control"]);
  return controls;
}

TEST(PresetsTab, TheListShowsEveryTemplateWithItsButtons) {
  Page page;
  addOwn(page, "custom-eigen-1", "Eigen");
  page.start();
  EXPECT_EQ(rowIds(page), (std::vector<std::string>{"lumora", "clean", "custom", "custom-eigen-1"}));
  EXPECT_EQ(buttonsOf(page, "lumora"), std::vector<std::string>{"presetDuplicate"});
  EXPECT_EQ(buttonsOf(page, "custom-eigen-1"),
            (std::vector<std::string>{"presetDuplicate", "presetEdit", "presetExport", "presetDelete"}));
  EXPECT_EQ((*page.rowOf("custom-eigen-1"))["badge"], "Eigene Vorlage");
  EXPECT_EQ((*page.rowOf("lumora"))["switchLabel"], "Sichtbar");
  EXPECT_EQ(page.summary["name"], "Lumora");
}

// Hiding and showing: the lists follow, the active template falls back to a
// visible one, and the last visible template cannot be hidden.
TEST(PresetsTab, VisibilityRules) {
  Page page;
  page.start();
  page.change("presetSelect", "clean");
  page.input("fgHex", "#FC2667");

  page.row("presetVisibility", "custom", false);
  EXPECT_EQ(page.options("presetSelect"), (std::vector<std::string>{"lumora", "clean"}));
  EXPECT_EQ(page.options("batchPreset"), (std::vector<std::string>{"lumora", "clean"}));
  EXPECT_EQ((*page.rowOf("custom"))["switchLabel"], "Ausgeblendet");
  EXPECT_EQ(page.value("presetSelect"), "clean");
  EXPECT_EQ(page.value("fgHex"), "#111827") << "the form takes the active template again";

  page.row("presetVisibility", "clean", false);
  EXPECT_EQ(page.value("presetSelect"), "lumora");
  EXPECT_EQ(page.value("batchPreset"), "lumora");
  EXPECT_EQ(page.text("previewPresetName"), "Lumora");

  page.row("presetVisibility", "lumora", false);
  EXPECT_EQ(page.alerts, std::vector<std::string>{"Mindestens eine Vorlage muss sichtbar bleiben."});
  EXPECT_EQ((*page.rowOf("lumora"))["visible"], true) << "the switch returns to on";

  page.click("showAllPresets");
  EXPECT_EQ(page.options("presetSelect"), (std::vector<std::string>{"lumora", "clean", "custom"}));
  page.row("presetVisibility", "custom", true);
  EXPECT_EQ(page.options("presetSelect").size(), 3u);
}

// Each way of opening the editor, as a table: what it shows, and what saving
// it stores and makes active.
TEST(PresetsTab, TheEditorOpensSavesAndCloses) {
  const struct {
    const char* what;
    const char* control;
    const char* id;  // the row's template, for the row buttons
    const char* title;
    const char* name;
    const char* scheme;
    const char* savedId;  // the id the saved template gets, as a prefix
    const char* savedScheme;
  } cases[] = {
      {"new", "newPresetBtn", "", "Neue Vorlage", "Neue Vorlage", "", "custom-neue-vorlage-", "station-city"},
      {"copy of a built-in", "presetDuplicate", "clean", "Neue Vorlage", "Clean Kopie", "company-branch-city",
       "custom-clean-kopie-", "company-branch-city"},
      {"built-in opened to edit", "presetEdit", "clean", "Neue Vorlage", "Clean Kopie", "company-branch-city",
       "custom-clean-kopie-", "company-branch-city"},
      {"own template", "presetEdit", "custom-eigen-1", "Vorlage bearbeiten: Eigen", "Eigen", "company-station-city",
       "custom-eigen-1", "company-station-city"},
      {"current design", "saveCurrentAsPresetBtn", "", "Neue Vorlage", "Lumora Kopie", "company-branch-city",
       "custom-lumora-kopie-", "company-branch-city"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    addOwn(page, "custom-eigen-1", "Eigen");
    page.start();
    if (*c.id != '\0') {
      page.row(c.control, c.id);
    } else {
      page.click(c.control);
    }
    EXPECT_EQ(page.tab, "presets");
    EXPECT_FALSE(page.hidden("presetEditor"));
    EXPECT_EQ(page.text("presetEditorTitle"), c.title);
    EXPECT_EQ(page.value("presetName"), c.name);
    EXPECT_EQ(page.value("presetFilenameScheme"), c.scheme);
    EXPECT_EQ(page.text("presetLogoSizeLabel"), "20 %");

    page.input("presetFgHex", "#fc2667");
    EXPECT_EQ(page.value("presetFgColor"), "#FC2667");
    page.click("savePresetBtn");
    ASSERT_FALSE(page.alerts.empty());
    EXPECT_EQ(page.alerts.back(), std::string("Vorlage „") + c.name + "“ wurde lokal gespeichert.");
    EXPECT_TRUE(page.hidden("presetEditor"));
    const std::string active = page.value("presetSelect");
    EXPECT_EQ(active.rfind(c.savedId, 0), 0u) << active;
    EXPECT_EQ(page.value("fgHex"), "#FC2667") << "the form takes the saved template";
    const presets::Preset& saved = page.service().session().presets().preset(active);
    EXPECT_EQ(core::toText(saved.filenameScheme.value()), c.savedScheme);
    EXPECT_FALSE(saved.builtin);
  }
}

// The editor's optional design fields: saved with the template, shown again
// when it is edited, taken by the single-code form; a margin below 4 warns.
TEST(PresetsTab, TheEditorSavesTheOptionalDesignFields) {
  Page page;
  page.start();
  page.click("newPresetBtn");
  EXPECT_TRUE(page.hidden("presetFrameFields"));
  EXPECT_EQ(page.options("presetErrorCorrection"), (std::vector<std::string>{"L", "M", "Q", "H"}));
  page.input("presetMarkerHex", "#e11d48");
  EXPECT_EQ(page.value("presetMarkerColor"), "#E11D48");
  page.change("presetErrorCorrection", "M");
  page.input("presetMargin", "3");
  EXPECT_EQ(page.text("presetMarginNote"),
            "Ruhezone unter 4 Modulen: manche Scanner erkennen den Code dann schlechter.");
  page.input("presetMargin", "12");
  EXPECT_EQ(page.text("presetMarginNote"), "Ruhezone: erlaubt sind ganze Zahlen von 2 bis 10 Modulen.");
  page.input("presetMargin", "3");
  page.change("presetFrameStyle", "top");
  EXPECT_FALSE(page.hidden("presetFrameFields"));
  page.input("presetFrameText", "Grüße – 5 €");
  page.input("presetFrameColor", "#1d4ed8");
  page.click("savePresetBtn");
  const std::string active = page.value("presetSelect");
  const presets::Preset& saved = page.service().session().presets().preset(active);
  EXPECT_EQ(saved.extras.markerColor, "#E11D48");
  EXPECT_EQ(saved.extras.errorCorrection, core::ErrorCorrectionLevel::M);
  EXPECT_EQ(saved.extras.margin, 3);
  EXPECT_EQ(saved.extras.frame, (core::Frame{core::FrameStyle::Top, "#1D4ED8", "", "Grüße – 5 €"}));
  // The single-code form shows the template's fields and draws them.
  EXPECT_EQ(page.value("markerHex"), "#E11D48");
  EXPECT_EQ(page.value("errorCorrection"), "M");
  EXPECT_EQ(page.value("margin"), "3");
  EXPECT_EQ(page.value("frameStyle"), "top");
  EXPECT_FALSE(page.hidden("frameFields"));
  EXPECT_EQ(page.value("frameText"), "Grüße – 5 €");

  page.row("presetEdit", active);
  EXPECT_EQ(page.value("presetFrameStyle"), "top");
  EXPECT_EQ(page.value("presetMargin"), "3");
  EXPECT_EQ(page.value("presetErrorCorrection"), "M");
}

TEST(PresetsTab, CancellingTheEditorStoresNothing) {
  for (const char* close : {"cancelPresetEditBtn", "cancelPresetEditBtn2"}) {
    Page page;
    page.start();
    page.click("newPresetBtn");
    page.input("presetName", "Verworfen");
    page.click(close);
    EXPECT_TRUE(page.hidden("presetEditor")) << close;
    EXPECT_EQ(page.options("presetSelect").size(), 3u);
    EXPECT_TRUE(page.alerts.empty());
  }
}

// The editor's texts, shapes, logo and size reach the saved template; a
// missing name is refused and the editor stays open.
TEST(PresetsTab, TheEditorHandsItsFieldsToNormalisation) {
  Page page;
  page.start();
  page.click("newPresetBtn");
  page.input("presetName", "  ");
  page.click("savePresetBtn");
  EXPECT_EQ(page.alerts, std::vector<std::string>{"Vorlagenname fehlt."});
  EXPECT_FALSE(page.hidden("presetEditor"));

  page.input("presetName", "Marke");
  page.input("presetSubtitle", "");
  page.input("presetDefaultCompany", " Muster GmbH ");
  page.input("presetFilenamePrefix", "MK");
  page.input("presetBgHex", "#12AB");
  page.change("presetDotStyle", "dots");
  page.change("presetCornerStyle", "square");
  page.input("presetLogoSize", "0.27");
  EXPECT_EQ(page.text("presetLogoSizeLabel"), "27 %");
  page.change("presetFilenameScheme", "company-station-branch-city");
  page.choose("presetLogoFile", "logo.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20"/></svg>)");
  EXPECT_EQ(page.logoPreview.rfind("data:image/png;base64,", 0), 0u);
  page.click("savePresetBtn");
  const presets::Preset& saved = page.service().session().presets().preset(page.value("presetSelect"));
  EXPECT_EQ(saved.name, "Marke");
  EXPECT_EQ(saved.subtitle, "Eigene Vorlage");
  EXPECT_EQ(saved.defaultCompany, "Muster GmbH");
  EXPECT_EQ(saved.filenamePrefix, "MK");
  EXPECT_EQ(saved.background, "#FFFFFF");
  EXPECT_EQ(saved.dotStyle, core::DotStyle::Dots);
  EXPECT_EQ(saved.cornerStyle, core::CornerStyle::Square);
  EXPECT_DOUBLE_EQ(saved.logoSize, 0.27);
  EXPECT_EQ(saved.filenameScheme, core::FilenameScheme::CompanyStationBranchCity);
  EXPECT_EQ(saved.logo, page.logoPreview);

  page.row("presetEdit", saved.id);
  page.click("removePresetLogoBtn");
  EXPECT_EQ(page.logoPreview, "");
  EXPECT_TRUE(page.element("presetLogoFile").cleared);
}

// Deleting asks first; only "yes" deletes.
TEST(PresetsTab, DeletingAsksFirst) {
  for (const bool yes : {true, false}) {
    Page page;
    addOwn(page, "custom-eigen-1", "Eigen");
    page.start();
    page.change("presetSelect", "custom-eigen-1");
    page.answer(yes);
    page.row("presetDelete", "custom-eigen-1");
    EXPECT_EQ(page.questions, std::vector<std::string>{"Eigene Vorlage „Eigen“ wirklich löschen?"});
    EXPECT_EQ(page.rowOf("custom-eigen-1") == nullptr, yes);
    EXPECT_EQ(page.value("presetSelect"), yes ? "lumora" : "custom-eigen-1");
    EXPECT_EQ(page.service().session().presets().find("custom-eigen-1") == nullptr, yes);
  }
  Page page;
  page.start();
  page.row("presetDelete", "lumora");  // a built-in template is never deleted
  EXPECT_TRUE(page.questions.empty());
}

std::string importFile() {
  return R"({"presets":[{"id":"custom-a-1","name":"A neu","foreground":"#AA0000"},)"
         R"({"id":"custom-b-1","name":"B neu"},{"name":"Ganz neu"}]})";
}

// Each overwrite question answered in turn: the import reports what it took over.
TEST(PresetsTab, ImportAsksForEachTemplateThatExists) {
  const struct {
    std::vector<bool> answers;
    const char* report;
    const char* nameOfA;
  } cases[] = {
      {{true, true}, "1 Vorlage(n) importiert, 2 aktualisiert.", "A neu"},
      {{true, false}, "1 Vorlage(n) importiert, 1 aktualisiert.", "A neu"},
      {{false, false}, "1 Vorlage(n) importiert.", "A"},
  };
  for (const auto& c : cases) {
    Page page;
    addOwn(page, "custom-a-1", "A");
    addOwn(page, "custom-b-1", "B");
    page.start();
    for (bool yes : c.answers) page.answer(yes);
    page.choose("presetImportFile", "vorlagen.json", importFile());
    EXPECT_EQ(page.questions, (std::vector<std::string>{"Vorlage „A neu“ existiert bereits. Überschreiben?",
                                                        "Vorlage „B neu“ existiert bereits. Überschreiben?"}));
    EXPECT_EQ(page.alerts, std::vector<std::string>{c.report});
    EXPECT_TRUE(page.element("presetImportFile").cleared);
    EXPECT_EQ(page.service().session().presets().preset("custom-a-1").name, c.nameOfA);
    EXPECT_EQ(page.rows.size(), 6u);
  }
}

// A question left open while another file is chosen: the first import takes nothing over.
TEST(PresetsTab, AnImportLeftOpenTakesNothingOver) {
  Page page;
  addOwn(page, "custom-a-1", "A");
  addOwn(page, "custom-b-1", "B");
  page.start();
  page.answer(true);
  page.choose("presetImportFile", "vorlagen.json", importFile());
  ASSERT_TRUE(page.questionOpen());
  EXPECT_EQ(page.service().session().presets().preset("custom-a-1").name, "A") << "nothing before the last answer";

  page.choose("presetImportFile", "einzeln.json", R"({"name":"Einzeln"})");
  EXPECT_EQ(page.alerts, std::vector<std::string>{"1 Vorlage(n) importiert."});
  EXPECT_EQ(page.service().session().presets().preset("custom-a-1").name, "A");
  EXPECT_EQ(page.service().session().presets().customPresets().size(), 3u);

  // The answer to the abandoned question no longer counts.
  page.answerOpenQuestion(true);
  EXPECT_EQ(page.alerts.size(), 1u);
  EXPECT_EQ(page.service().session().presets().preset("custom-a-1").name, "A");
}

TEST(PresetsTab, ImportFailuresAreReported) {
  Page page;
  page.start();
  page.chooseSized("presetImportFile", "riesig.json", presets::kMaxImportBytes + 1);
  EXPECT_EQ(page.alerts, std::vector<std::string>{"Die JSON-Datei ist zu groß."});
  EXPECT_FALSE(page.element("presetImportFile").cleared) << "the chooser keeps its choice";
  page.choose("presetImportFile", "kaputt.json", "[{\"name\":\"Gut\"},{\"id\":\"custom-x\"}]");
  EXPECT_EQ(page.alerts.back(), "Import fehlgeschlagen: Vorlagenname fehlt.");
  EXPECT_TRUE(page.service().session().presets().customPresets().empty());
}

TEST(PresetsTab, ExportOffersTheExchangeFile) {
  Page page;
  page.start();
  page.click("exportCustomPresetsBtn");
  EXPECT_EQ(page.alerts, std::vector<std::string>{"Es gibt noch keine eigenen Vorlagen."});
  page.row("presetExport", "lumora");  // built-in templates are never exported
  EXPECT_TRUE(page.saved.empty());

  addOwn(page, "custom-eigen-1", "Eigen");
  page.row("presetExport", "custom-eigen-1");
  page.click("exportCustomPresetsBtn");
  ASSERT_EQ(page.saved.size(), 2u);
  EXPECT_EQ(page.saved[0].name, "Eigen.json");
  EXPECT_EQ(page.saved[1].name, "Lumora-QR-Eigene-Vorlagen.json");
  EXPECT_EQ(page.saved[1].extension, "json");
  auto file = parseJson(page.saved[0].bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["presets"][0]["id"], "custom-eigen-1");

  // The exported file comes back through the import as an update.
  page.answer(true);
  page.choose("presetImportFile", "Eigen.json", page.saved[0].bytes);
  EXPECT_EQ(page.alerts.back(), "0 Vorlage(n) importiert, 1 aktualisiert.");
}

}  // namespace
}  // namespace lumora::app
