// The template lists of the window and the templates tab ("Vorlagen"): the
// template choice and summary of the single-code form, the batch tab's
// template choice, the visibility list, the editor, import and export.
#pragma once

#include <string>
#include <vector>

#include "app/interface/design_controls.h"
#include "app/interface/view_patch.h"
#include "json/json_text.h"

namespace lumora::presets {
struct Preset;
}

namespace lumora::app {

class InterfaceController;

// What the template editor holds while it is open.
struct PresetEditor {
  bool open = false;
  std::string editingId;  // empty while a new template is made
  std::string logo;       // PNG data: URL or empty
  std::string name, subtitle, company, prefix;
  DesignControls design{"preset"};
  std::string scheme;
};

class PresetsTab {
 public:
  explicit PresetsTab(InterfaceController& controller) : controller_(controller) {}

  // Redraws every list of templates; the active template falls back to a visible one.
  void renderLists(ViewPatch& view);

  bool handles(const std::string& control) const;
  void handle(ViewPatch& view, const std::string& control, const Json& event);

  // The picture of a template in lists: its logo, or its two colours.
  static Json picture(const presets::Preset& preset);

 private:
  void onRow(ViewPatch& view, const Json& event);
  void afterChange(ViewPatch& view);
  void fillEditor(ViewPatch& view, const presets::Preset& preset, bool edit);
  void openFromCurrent(ViewPatch& view);
  void closeEditor(ViewPatch& view);
  void saveEditor(ViewPatch& view);
  void onEditorLogo(ViewPatch& view, const Json& event);
  void onImport(ViewPatch& view, const Json& event);
  void runImport(ViewPatch& view);
  void exportFile(ViewPatch& view, const std::vector<std::string>& ids, bool all);
  void showLogoPreview(ViewPatch& view) const;

  InterfaceController& controller_;
  PresetEditor editor_;
  std::string importBytes_;          // the file being imported
  std::vector<bool> importAnswers_;  // the user's answers to the overwrite questions so far
};

}  // namespace lumora::app
