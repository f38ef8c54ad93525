#include "app/interface/presets_tab.h"

#include "app/commands/args.h"
#include "app/commands/session.h"
#include "app/interface/interface_controller.h"
#include "app/interface/page_events.h"
#include "core/base64.h"
#include "core/number_format.h"
#include "core/text.h"
#include "presets/exchange_file.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {
namespace {

// The overwrite question the import could not answer from the user's replies yet.
constexpr std::string_view kNeedsAnswer = "\x01needs-answer";

// A new, empty template.
presets::Preset blankPreset() {
  presets::Preset preset;
  preset.subtitle = "Eigene Vorlage";
  preset.foreground = "#0F172A";
  preset.background = "#FFFFFF";
  preset.filenamePrefix = "QR";
  preset.filenameScheme = "station-city";
  return preset;
}

}  // namespace

Json PresetsTab::picture(const presets::Preset& preset) {
  Json picture = Json::object();
  if (!preset.logo.empty()) picture["logo"] = preset.logo;
  picture["foreground"] = preset.foreground;
  picture["background"] = preset.background;
  return picture;
}

void PresetsTab::renderLists(ViewPatch& view) {
  presets::PresetLibrary& library = controller_.session().presets();
  library.selectPreset(library.activePresetId());
  const presets::Preset& active = library.preset();

  Json options = Json::array();
  Json batchOptions = Json::array();
  for (const presets::Preset* preset : library.visiblePresets()) {
    options.push_back({{"value", preset->id}, {"label", preset->name + " – " + preset->subtitle}});
    batchOptions.push_back({{"value", preset->id}, {"label", preset->name}});
  }
  view.element("presetSelect")["options"] = std::move(options);
  view.element("presetSelect")["value"] = active.id;
  view.element("batchPreset")["options"] = std::move(batchOptions);
  view.element("batchPreset")["value"] = active.id;
  view["summary"] = Json{{"picture", picture(active)}, {"name", active.name}, {"subtitle", active.subtitle}};

  if (!library.config().visibilityManagement) {
    view.element("presetsTab")["remove"] = true;
    view.element("presetsPanel")["remove"] = true;
    return;
  }
  Json rows = Json::array();
  for (const presets::Preset* preset : library.allPresets()) {
    const bool visible = library.isVisible(preset->id);
    Json actions = Json::array({Json{{"action", "duplicate"}, {"label", "DUPLIZIEREN"}}});
    if (!preset->builtin) {
      actions.push_back({{"action", "edit"}, {"label", "BEARBEITEN"}});
      actions.push_back({{"action", "export"}, {"label", "EXPORT"}});
      actions.push_back({{"action", "delete"}, {"label", "LÖSCHEN"}, {"danger", true}});
    }
    rows.push_back({{"id", preset->id},
                    {"name", preset->name},
                    {"subtitle", preset->subtitle},
                    {"badge", preset->builtin ? "Fest" : "Eigene Vorlage"},
                    {"picture", picture(*preset)},
                    {"actions", std::move(actions)},
                    {"visible", visible},
                    {"switchLabel", visible ? "Sichtbar" : "Ausgeblendet"}});
  }
  view["visibilityList"] = std::move(rows);
}

bool PresetsTab::handles(const std::string& control) const {
  static const char* const kControls[] = {"presetRow",
                                          "showAllPresets",
                                          "newPresetBtn",
                                          "saveCurrentAsPresetBtn",
                                          "exportCustomPresetsBtn",
                                          "presetImportFile",
                                          "presetImportAnswer",
                                          "savePresetBtn",
                                          "cancelPresetEditBtn",
                                          "cancelPresetEditBtn2",
                                          "removePresetLogoBtn",
                                          "presetLogoSize",
                                          "presetLogoFile",
                                          "presetFgColor",
                                          "presetFgHex",
                                          "presetBgColor",
                                          "presetBgHex",
                                          "presetName",
                                          "presetSubtitle",
                                          "presetDefaultCompany",
                                          "presetFilenamePrefix",
                                          "presetDotStyle",
                                          "presetCornerStyle",
                                          "presetFilenameScheme",
                                          "presetDelete"};
  for (const char* known : kControls) {
    if (control == known) return true;
  }
  return false;
}

// After a change of the library: lists redrawn, the form takes the active template again.
void PresetsTab::afterChange(ViewPatch& view) {
  renderLists(view);
  controller_.selectPreset(view, controller_.session().presets().activePresetId(), false);
}

void PresetsTab::handle(ViewPatch& view, const std::string& control, const Json& event) {
  presets::PresetLibrary& library = controller_.session().presets();
  const std::string value = eventText(event, "value");
  if (control == "presetRow") return onRow(view, event);
  if (control == "presetDelete") {
    if (!eventFlag(event, "confirmed")) return;
    if (auto status = library.deletePreset(eventText(event, "id")); !status) return view.alert(status.message());
    return afterChange(view);
  }
  if (control == "showAllPresets") {
    if (auto status = library.showAllPresets(); !status) return view.alert(status.message());
    return afterChange(view);
  }
  if (control == "newPresetBtn") {
    view["tab"] = "presets";
    return fillEditor(view, blankPreset(), false);
  }
  if (control == "saveCurrentAsPresetBtn") return openFromCurrent(view);
  if (control == "cancelPresetEditBtn" || control == "cancelPresetEditBtn2") return closeEditor(view);
  if (control == "savePresetBtn") return saveEditor(view);
  if (control == "removePresetLogoBtn") {
    editor_.logo.clear();
    view.clearFile("presetLogoFile");
    return showLogoPreview(view);
  }
  if (control == "presetLogoFile") return onEditorLogo(view, event);
  if (auto name = editor_.design.nameOf(control)) {
    editor_.design.set(view, *name, value);
    return;
  }
  if (control == "presetName") editor_.name = value;
  if (control == "presetSubtitle") editor_.subtitle = value;
  if (control == "presetDefaultCompany") editor_.company = value;
  if (control == "presetFilenamePrefix") editor_.prefix = value;
  if (control == "presetFilenameScheme") editor_.scheme = value;
  if (control == "presetImportFile") return onImport(view, event);
  if (control == "presetImportAnswer") {
    importAnswers_.push_back(eventFlag(event, "confirmed"));
    return runImport(view);
  }
  if (control == "exportCustomPresetsBtn") return exportFile(view, {}, true);
}

void PresetsTab::onRow(ViewPatch& view, const Json& event) {
  presets::PresetLibrary& library = controller_.session().presets();
  const std::string action = eventText(event, "action");
  const std::string id = eventText(event, "id");
  if (action == "visibility") {
    if (auto status = library.setPresetVisibility(id, eventFlag(event, "checked")); !status) {
      view.alert(status.message());
      renderLists(view);  // the switch returns to on
      return;
    }
    return afterChange(view);
  }
  if (action == "duplicate" || action == "edit") {
    const presets::Preset& preset = library.preset(id);
    view["tab"] = "presets";
    return fillEditor(view, preset, action == "edit" && !preset.builtin);
  }
  if (action == "export") return exportFile(view, {id}, false);
  if (action == "delete") {
    const presets::Preset* preset = library.find(id);
    if (preset == nullptr || preset->builtin) return;
    view["confirm"] = Json{{"message", "Eigene Vorlage „" + preset->name + "“ wirklich löschen?"},
                           {"event", {{"control", "presetDelete"}, {"event", "confirm"}, {"id", id}}}};
  }
}

void PresetsTab::fillEditor(ViewPatch& view, const presets::Preset& preset, bool edit) {
  editor_ = PresetEditor{};
  editor_.open = true;
  editor_.editingId = edit ? preset.id : "";
  editor_.logo = preset.logo;
  editor_.name = edit ? preset.name : preset.name.empty() ? "Neue Vorlage" : preset.name + " Kopie";
  editor_.subtitle = preset.subtitle.empty() ? "Eigene Vorlage" : preset.subtitle;
  editor_.company = preset.defaultCompany;
  editor_.prefix = preset.filenamePrefix.empty() ? "QR" : preset.filenamePrefix;
  const Json size(preset.logoSize);
  editor_.design.fill(view, preset, presets::clampLogoSize(&size));
  const std::string scheme = preset.filenameScheme.empty() ? "company-branch-city" : preset.filenameScheme;
  editor_.scheme = batch::isOfferedScheme(scheme) ? scheme : "";

  view.setText("presetEditorTitle", edit ? "Vorlage bearbeiten: " + preset.name : "Neue Vorlage");
  view.setValue("presetName", editor_.name);
  view.setValue("presetSubtitle", editor_.subtitle);
  view.setValue("presetDefaultCompany", editor_.company);
  view.setValue("presetFilenamePrefix", editor_.prefix);
  view.setValue("presetFilenameScheme", editor_.scheme);
  view.clearFile("presetLogoFile");
  showLogoPreview(view);
  view.setHidden("presetEditor", false);
  view["scrollTo"] = "presetEditor";
}

void PresetsTab::openFromCurrent(ViewPatch& view) {
  presets::PresetLibrary& library = controller_.session().presets();
  presets::Preset base = library.preset();
  const core::Design design = controller_.designFor(base);
  base.foreground = design.foreground;
  base.background = design.background;
  base.dotStyle = design.dotStyle;
  base.cornerStyle = design.cornerStyle;
  base.logo = design.logo;
  base.logoSize = design.logoSize;
  if (!controller_.form().company.empty()) base.defaultCompany = controller_.form().company;
  base.filenameScheme = controller_.form().scheme;
  view["tab"] = "presets";
  fillEditor(view, base, false);
}

void PresetsTab::closeEditor(ViewPatch& view) {
  editor_.open = false;
  editor_.editingId.clear();
  editor_.logo.clear();
  view.setHidden("presetEditor", true);
}

void PresetsTab::saveEditor(ViewPatch& view) {
  presets::PresetLibrary& library = controller_.session().presets();
  Json raw = Json::object();
  raw["id"] = editor_.editingId;
  raw["name"] = editor_.name;
  raw["subtitle"] = editor_.subtitle;
  raw["foreground"] = editor_.design.fgHex;
  raw["background"] = editor_.design.bgHex;
  raw["dotStyle"] = editor_.design.dotStyle;
  raw["cornerStyle"] = editor_.design.cornerStyle;
  raw["logo"] = editor_.logo.empty() ? Json() : Json(editor_.logo);
  raw["logoSize"] = editor_.design.logoSize;
  raw["filenamePrefix"] = editor_.prefix;
  raw["defaultCompany"] = editor_.company;
  raw["filenameScheme"] = editor_.scheme;
  presets::NormalizeOptions options;
  options.preserveId = !editor_.editingId.empty();
  options.clock = [&library] { return library.now(); };
  options.idTaken = [&library](std::string_view id) { return library.idInUse(id); };
  auto preset = presets::normalizePreset(&raw, options);
  if (!preset) return view.alert(preset.message());
  if (editor_.editingId.empty()) preset.value().id = library.newPresetId(preset->name);
  const std::string name = preset->name;
  if (auto status = library.savePreset(std::move(preset).value(), editor_.editingId); !status) {
    return view.alert(status.message());
  }
  closeEditor(view);
  renderLists(view);
  controller_.selectPreset(view, library.activePresetId(), false);
  view.alert("Vorlage „" + name + "“ wurde lokal gespeichert.");
}

void PresetsTab::showLogoPreview(ViewPatch& view) const {
  view["logoPreview"] = editor_.logo.empty() ? Json() : Json(editor_.logo);
}

void PresetsTab::onEditorLogo(ViewPatch& view, const Json& event) {
  const LogoStep step = receiveLogo(view, event, "presetLogoFile", editor_.logo);
  if (step == LogoStep::Taken || step == LogoStep::Removed) showLogoPreview(view);
}

void PresetsTab::onImport(ViewPatch& view, const Json& event) {
  FileStep file = receiveFile(view, event, "presetImportFile", [](uint64_t size) -> core::Status {
    if (size > presets::kMaxImportBytes) return core::Error{std::string(presets::kImportTooLargeMessage)};
    return core::Done{};
  });
  if (file.kind == FileStep::Refused) return view.alert(file.message);  // the chooser keeps its choice
  if (file.kind != FileStep::Arrived) return;
  importBytes_ = std::move(file.bytes);
  importAnswers_.clear();
  runImport(view);
}

// Runs the import with the answers given so far; a question not yet answered
// goes to the user, and the import runs again with the answer. Nothing is
// taken over until every question is answered.
void PresetsTab::runImport(ViewPatch& view) {
  presets::PresetLibrary& library = controller_.session().presets();
  size_t asked = 0;
  std::string question;
  auto report =
      presets::importPresetsFile(library, importBytes_, [&](const presets::Preset& incoming) -> core::Result<bool> {
        if (asked < importAnswers_.size()) return static_cast<bool>(importAnswers_[asked++]);
        question = presets::overwriteQuestion(incoming.name);
        return core::Error{std::string(kNeedsAnswer)};
      });
  if (!report && report.message() == kNeedsAnswer) {
    view["confirm"] = Json{{"message", question}, {"event", {{"control", "presetImportAnswer"}, {"event", "confirm"}}}};
    return;
  }
  importBytes_.clear();
  importAnswers_.clear();
  view.clearFile("presetImportFile");
  if (!report) return view.alert(report.message());
  renderLists(view);
  view.alert(report->message());
}

void PresetsTab::exportFile(ViewPatch& view, const std::vector<std::string>& ids, bool all) {
  presets::PresetLibrary& library = controller_.session().presets();
  auto file = all ? presets::exportAllCustomPresets(library, library.now())
                  : presets::exportPresets(library, ids, library.now());
  if (!file) {
    if (all) view.alert(file.message());
    return;
  }
  Artifact artifact;
  artifact.name = file->fileName;
  artifact.extension = "json";
  artifact.mediaType = "application/json;charset=utf-8";
  artifact.bytes = std::move(file->text);
  Artifact description = controller_.session().artifacts().put(std::move(artifact));
  view["save"] = Json{{"id", description.id}, {"name", description.name}, {"extension", description.extension}};
}

}  // namespace lumora::app
