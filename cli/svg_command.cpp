// lumora-qr svg: one code as SVG text.
#include <memory>

#include "cli/cli_support.h"
#include "cli/draw_options.h"

namespace lumora::cli {

void addSvgCommand(CLI::App& app) {
  auto options = std::make_shared<DrawOptions>();
  CLI::App* command = app.add_subcommand("svg", "Einen QR-Code als SVG zeichnen");
  options->addTo(*command, "Zieldatei (ohne: Standardausgabe)", false);
  command->callback([options] { writeOutput(options->output, drawnEngine(*options).svg()); });
}

}  // namespace lumora::cli
