// lumora-qr png: one code as a PNG image.
#include <memory>

#include "cli/cli_support.h"
#include "cli/draw_options.h"

namespace lumora::cli {

void addPngCommand(CLI::App& app) {
  auto options = std::make_shared<DrawOptions>();
  CLI::App* command = app.add_subcommand("png", "Einen QR-Code als PNG-Bild zeichnen");
  options->addTo(*command, "Zieldatei; - schreibt auf die Standardausgabe", true);
  command->callback([options] {
    auto png = drawnEngine(*options).blob("png");
    if (!png) throw Failure(png.message());
    writeOutput(options->output, png->bytes);
  });
}

}  // namespace lumora::cli
