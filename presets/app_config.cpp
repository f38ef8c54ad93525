#include "presets/app_config.h"

#include <stdexcept>

namespace lumora::generated {
extern const std::string_view kAppConfigJson;
}  // namespace lumora::generated

namespace lumora::presets {

core::Result<AppConfig> parseAppConfig(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed) return parsed.error();
  const Json& record = *parsed;
  if (!record.is_object()) return core::Error{"Die Konfiguration ist kein JSON-Objekt."};

  AppConfig config;
  config.version = jsonToText(findMember(record, "version"));
  config.storageNamespace = jsonToText(findMember(record, "storageNamespace"));
  if (config.storageNamespace.empty()) config.storageNamespace = "qrapp";
  if (const Json* features = findMember(record, "features")) {
    const Json* management = findMember(*features, "visibilityManagement");
    config.visibilityManagement = management == nullptr || !isFalsy(management);
  }
  if (const Json* product = findMember(record, "product")) config.product = *product;

  const Json* presets = findMember(record, "presets");
  if (presets != nullptr && presets->is_array()) {
    for (const Json& preset : *presets) {
      if (preset.is_object()) config.presets.push_back(builtinPresetFromJson(preset));
    }
  }
  if (config.presets.empty()) return core::Error{"Die Konfiguration enthält keine eingebauten Vorlagen."};
  config.defaultPreset = jsonToText(findMember(record, "defaultPreset"));
  if (config.defaultPreset.empty()) config.defaultPreset = config.presets.front().id;
  return config;
}

std::string_view appConfigText() { return generated::kAppConfigJson; }

const AppConfig& appConfig() {
  static const AppConfig config = [] {
    auto parsed = parseAppConfig(appConfigText());
    // The file is part of the program; a broken one is a build mistake.
    if (!parsed) throw std::logic_error("assets/config.json: " + parsed.message());
    return std::move(parsed).value();
  }();
  return config;
}

}  // namespace lumora::presets
