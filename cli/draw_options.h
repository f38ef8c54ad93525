// The design options shared by every drawing command.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "core/design.h"
#include "presets/preset.h"

namespace lumora::cli {

struct DesignOptions {
  std::string presetId;  // --preset; the configured default template when empty
  std::string foreground;
  std::string background;
  std::string dotStyle;
  std::string cornerStyle;
  std::string cornerDotStyle;
  std::string logoFile;
  double logoSize = 0;

  void addTo(CLI::App& command);
  // The template named by --preset (hidden ones too), or the configured
  // default template; fails for an id that names no template.
  presets::Preset preset() const;
  // The template's design with every option given here over it; a logo file
  // is embedded as a data: URL.
  core::Design design() const;
};

// A PNG, JPEG or WebP file as a data: URL (base64), recognised by its first bytes.
std::string imageDataUrl(const std::string& path);

}  // namespace lumora::cli
