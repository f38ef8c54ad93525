#include "app/presets_tab.h"

#include "app/interface_controller.h"
#include "app/session.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {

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

bool PresetsTab::handles(const std::string&) const { return false; }

void PresetsTab::handle(ViewPatch&, const std::string&, const Json&) {}

}  // namespace lumora::app
