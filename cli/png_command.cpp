// lumora-qr png: one code as a PNG image.
#include <memory>

#include "cli/cli_support.h"
#include "cli/draw_options.h"
#include "core/qr_engine.h"

namespace lumora::cli {
namespace {

struct PngOptions {
  double size = core::kPreviewSize;
  std::string output;
  std::string text;
  DesignOptions design;
};

void runPng(const PngOptions& options) {
  const core::QrEngine engine = drawnEngine(options.size, options.text, options.design);
  auto png = engine.blob("png");
  if (!png) throw Failure(png.message());
  writeOutput(options.output, png->bytes);
}

}  // namespace

void addPngCommand(CLI::App& app) {
  auto options = std::make_shared<PngOptions>();
  CLI::App* command = app.add_subcommand("png", "Einen QR-Code als PNG-Bild zeichnen");
  command->add_option("--size", options->size, "Seitenlänge in Pixeln (Standard 620)");
  command->add_option("-o,--output", options->output, "Zieldatei; - schreibt auf die Standardausgabe")->required();
  options->design.addTo(*command);
  command->add_option("TEXT", options->text, "Inhalt des Codes; - liest die Standardeingabe")->required();
  command->callback([options] { runPng(*options); });
}

}  // namespace lumora::cli
