#include "cli/draw_options.h"

#include "cli/cli_support.h"
#include "core/base64.h"

namespace lumora::cli {

void DesignOptions::addTo(CLI::App& command) {
  command.add_option("--preset", presetId, "Vorlage (Kennung), deren Gestaltung die Grundlage ist (Standard: lumora)");
  command.add_option("--foreground", foreground, "Farbe der Module und Marker (#RRGGBB)");
  command.add_option("--background", background, "Hintergrundfarbe (#RRGGBB)");
  command.add_option("--dot-style", dotStyle, "Module: rounded, dots, classy-rounded, square");
  command.add_option("--corner-style", cornerStyle, "Marker: extra-rounded, rounded, square");
  command.add_option("--corner-dot-style", cornerDotStyle, "Markermitte: rounded, square");
  command.add_option("--logo", logoFile, "Logo (PNG, JPEG oder WebP) im Sicherheitsrahmen");
  command.add_option("--logo-size", logoSize, "Logo-Größe als Anteil der Bildseite (0.10 bis 0.28)");
}

presets::Preset DesignOptions::preset() const {
  const presets::PresetLibrary& library = presetLibrary();
  const std::string& id = presetId.empty() ? library.config().defaultPreset : presetId;
  const presets::Preset* found = library.find(id);
  if (found == nullptr) throw Failure(presets::presetNotFoundMessage(id));
  return *found;
}

core::Design DesignOptions::design() const {
  core::Design design = presets::presetDesign(preset());
  if (!foreground.empty()) design.foreground = foreground;
  if (!background.empty()) design.background = background;
  if (!dotStyle.empty()) design.dotStyle = core::dotStyleFromText(dotStyle);
  if (!cornerStyle.empty()) design.cornerStyle = core::cornerStyleFromText(cornerStyle);
  if (!cornerDotStyle.empty()) design.cornerDotStyle = core::cornerDotStyleFromText(cornerDotStyle);
  if (!logoFile.empty()) design.logo = imageDataUrl(logoFile);
  if (logoSize != 0) design.logoSize = logoSize;
  return design;
}

std::string imageDataUrl(const std::string& path) {
  const std::string bytes = readFile(path);
  std::string type;
  if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
    type = "image/png";
  } else if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) {
    type = "image/jpeg";
  } else if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0) {
    type = "image/webp";
  } else {
    throw Failure("Das Logo „" + path + "“ ist keine PNG-, JPEG- oder WebP-Datei.");
  }
  return "data:" + type + ";base64," + core::encodeBase64(bytes);
}

}  // namespace lumora::cli
