// lumora-qr svg: one code as SVG text.
#include <memory>

#include "cli/cli_support.h"
#include "cli/content_options.h"
#include "cli/draw_options.h"
#include "core/qr_engine.h"

namespace lumora::cli {
namespace {

struct SvgOptions {
  double size = core::kPreviewSize;
  std::string output;
  ContentOptions content;
  DesignOptions design;
};

void runSvg(const SvgOptions& options) {
  if (!(options.size > 0)) throw UsageError("--size muss eine positive Zahl sein.");
  const std::string data = options.content.payload();
  core::QrEngine engine(options.size);
  if (auto status = engine.render(data, options.design.design()); !status) throw Failure(status.message());
  writeOutput(options.output, engine.svg());
}

}  // namespace

void addSvgCommand(CLI::App& app) {
  auto options = std::make_shared<SvgOptions>();
  CLI::App* command = app.add_subcommand("svg", "Einen QR-Code als SVG zeichnen");
  command->add_option("--size", options->size, "Seitenlänge in Pixeln (Standard 620)");
  command->add_option("-o,--output", options->output, "Zieldatei (ohne: Standardausgabe)");
  options->design.addTo(*command);
  options->content.addTo(*command);
  command->callback([options] { runSvg(*options); });
}

}  // namespace lumora::cli
