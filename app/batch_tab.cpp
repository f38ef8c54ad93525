#include "app/batch_tab.h"

#include "app/args.h"
#include "app/interface_controller.h"
#include "app/session.h"
#include "batch/file_naming.h"
#include "presets/preset_library.h"

namespace lumora::app {

void BatchTab::start(ViewPatch& view) { followTemplate(view, controller_.session().presets().activePresetId()); }

void BatchTab::followTemplate(ViewPatch& view, const std::string& id) {
  const presets::Preset& preset = controller_.session().presets().preset(id);
  const std::string scheme = preset.filenameScheme.empty() ? "station-city" : preset.filenameScheme;
  scheme_ = batch::isOfferedScheme(scheme) ? scheme : "";
  view.setValue("batchFilenameScheme", scheme_);
}

bool BatchTab::handles(const std::string& control) const { return control == "batchPreset"; }

void BatchTab::handle(ViewPatch& view, const std::string& control, const Json& event) {
  if (control == "batchPreset") {
    const Json* value = field(event, "value");
    followTemplate(view, value != nullptr && value->is_string() ? value->get<std::string>() : "");
  }
}

}  // namespace lumora::app
