#include "cli/draw_options.h"

#include "cli/cli_support.h"
#include "core/data_url.h"

namespace lumora::cli {

void DesignOptions::addTo(CLI::App& command) {
  command.add_option("--foreground", foreground, "Farbe der Module und Marker (#RRGGBB)");
  command.add_option("--background", background, "Hintergrundfarbe (#RRGGBB)");
  command.add_option("--dot-style", dotStyle, "Module: rounded, dots, classy-rounded, square");
  command.add_option("--corner-style", cornerStyle, "Marker: extra-rounded, rounded, square");
  command.add_option("--corner-dot-style", cornerDotStyle, "Markermitte: rounded, square");
  command.add_option("--logo", logoFile, "Logo (PNG, JPEG oder WebP) im Sicherheitsrahmen");
  command.add_option("--logo-size", logoSize, "Logo-Größe als Anteil der Bildseite (0.10 bis 0.28)");
}

core::Design DesignOptions::design() const {
  core::Design design;
  design.foreground = foreground;
  design.background = background;
  design.dotStyle = core::dotStyleFromText(dotStyle);
  design.cornerStyle = core::cornerStyleFromText(cornerStyle);
  design.cornerDotStyle = core::cornerDotStyleFromText(cornerDotStyle);
  if (!logoFile.empty()) design.logo = imageDataUrl(logoFile);
  design.logoSize = logoSize;
  return design;
}

core::QrEngine drawnEngine(double size, const std::string& text, const DesignOptions& design) {
  if (!(size > 0)) throw UsageError("--size muss eine positive Zahl sein.");
  core::QrEngine engine(size);
  const std::string data = text == "-" ? readInput("-") : text;
  if (auto status = engine.render(data, design.design()); !status) throw Failure(status.message());
  return engine;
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
  return core::makeDataUrl(type, bytes);
}

}  // namespace lumora::cli
