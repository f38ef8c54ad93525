// The template lists of the window and the templates tab ("Vorlagen"): the
// template choice and summary of the single-code form, the batch tab's
// template choice, the visibility list, the editor, import and export.
#pragma once

#include <string>

#include "app/view_patch.h"
#include "presets/json_text.h"

namespace lumora::presets {
struct Preset;
}

namespace lumora::app {

class InterfaceController;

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
  InterfaceController& controller_;
};

}  // namespace lumora::app
