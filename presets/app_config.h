// QR_APP_CONFIG: the application's configuration record, kept as
// assets/config.json and compiled into the program. It is read once and does
// not change while the program runs; it carries the built-in templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_text.h"
#include "presets/preset.h"

namespace lumora::presets {

// The implicit moves are noexcept; the lint cannot see that the JSON value's
// move does not throw.
struct AppConfig {               // NOLINT(bugprone-exception-escape)
  std::string version;           // shown in the header badge
  std::string storageNamespace;  // "qrapp" when the file leaves it empty
  std::string defaultPreset;     // the first built-in id when the file leaves it empty
  // Whether templates can be shown, hidden, imported, exported and deleted;
  // when off every template counts as visible.
  bool visibilityManagement = true;
  Json product;                 // product texts and theme colours, for the interface
  std::vector<Preset> presets;  // the built-in templates, in file order
};

// Reads a configuration text. Fails when it is no JSON record or names no
// built-in template (the library always needs a first one to fall back on).
core::Result<AppConfig> parseAppConfig(std::string_view text);

// The text of assets/config.json as compiled into the program.
std::string_view appConfigText();

// The shipped configuration, read at first use.
const AppConfig& appConfig();

}  // namespace lumora::presets
