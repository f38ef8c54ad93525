#include "cli/draw_options.h"

#include "app/commands/logo_file.h"
#include "cli/cli_support.h"
#include "cli/option_values.h"
#include "core/print_size.h"

namespace lumora::cli {

void DesignOptions::addTo(CLI::App& command) {
  command.add_option("--preset", presetId, "Vorlage (Kennung), deren Gestaltung die Grundlage ist (Standard: lumora)");
  command.add_option("--foreground", foreground, "Farbe der Module und Marker: #RGB, #RRGGBB oder CSS-Name (navy)")
      ->transform(colour(false));
  command.add_option("--background", background, "Hintergrundfarbe: #RGB, #RRGGBB oder CSS-Name (white)")
      ->transform(colour(true));
  command.add_option("--dot-style", dotStyle, "Module: rounded, dots, classy-rounded, square")
      ->check(oneOf({"rounded", "dots", "classy-rounded", "square"}));
  command.add_option("--corner-style", cornerStyle, "Marker: extra-rounded, rounded, square")
      ->check(oneOf({"extra-rounded", "rounded", "square"}));
  command.add_option("--corner-dot-style", cornerDotStyle, "Markermitte: rounded, square")
      ->check(oneOf({"rounded", "square"}));
  command.add_option("--logo", logoFile, "Logo (PNG, JPEG, WebP oder SVG) im Sicherheitsrahmen");
  command.add_option("--logo-size", logoSize, "Logo-Größe als Anteil der Bildseite (0.10 bis 0.28, Standard 0.20)")
      ->check(numberWithin(core::kMinLogoSize, core::kMaxLogoSize, "0.10 bis 0.28"));
  command.add_flag("--transparent", transparent, "Transparenter Hintergrund (kein Hintergrund im Bild)");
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
  if (!logoFile.empty()) {
    auto logo = app::readLogoPath(logoFile);
    if (!logo) throw Failure(logo.message());
    design.logo = std::move(logo).value();
  }
  if (logoSize != 0) design.logoSize = logoSize;
  if (transparent) {
    if (!background.empty()) throw UsageError("--transparent und --background schließen einander aus.");
    design.background = core::kTransparentBackground;
  }
  return design;
}

void DrawOptions::addTo(CLI::App& command, std::string_view outputHelp, bool outputRequired) {
  command.add_option("--size", size, "Seitenlänge in Pixeln (Standard 620)");
  auto* out = command.add_option("-o,--output", output, std::string(outputHelp));
  if (outputRequired) out->required();
  design.addTo(command);
  content.addTo(command);
}

void checkPrintWidth(double widthMm) {
  if (!core::printWidthInRange(widthMm)) throw UsageError(std::string(core::kPrintWidthOutOfRange));
}

core::QrEngine drawnEngine(const DrawOptions& options) {
  if (!(options.size > 0)) throw UsageError("--size muss eine positive Zahl sein.");
  const ContentOptions::Drawable content = options.content.drawable();
  core::QrEngine engine(options.size);
  if (auto status = engine.render(content.payload, options.design.design(), content.level); !status) {
    throw Failure(status.message());
  }
  return engine;
}

}  // namespace lumora::cli
