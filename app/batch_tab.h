// The batch tab ("Serienerstellung"): reading a spreadsheet, its table, the
// run in the background with its progress, and the archive for saving.
#pragma once

#include <string>

#include "app/view_patch.h"
#include "presets/json_text.h"

namespace lumora::app {

class InterfaceController;

class BatchTab {
 public:
  explicit BatchTab(InterfaceController& controller) : controller_(controller) {}

  // Start-up: the scheme list follows the batch template.
  void start(ViewPatch& view);

  bool handles(const std::string& control) const;
  void handle(ViewPatch& view, const std::string& control, const Json& event);

 private:
  void followTemplate(ViewPatch& view, const std::string& id);

  InterfaceController& controller_;
  std::string scheme_;
};

}  // namespace lumora::app
