// lumora-qr logo: an image file as the logo data: URL the designs hold.
#include <iostream>
#include <memory>

#include "app/commands/logo_file.h"
#include "cli/cli_support.h"

namespace lumora::cli {

void addLogoCommand(CLI::App& app) {
  auto file = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("logo", "Ein Logo (PNG, JPEG, WebP, SVG) als data:-URL aufbereiten");
  command->add_option("FILE", *file, "Logodatei, höchstens 2 MB")->required();
  command->footer(
      "Beispiele:\n"
      "  lumora-qr logo logo.svg\n"
      "  lumora-qr svg --logo logo.png -o code.svg \"https://www.example.com\"");
  command->callback([file] {
    auto url = app::readLogoPath(*file);
    if (!url) throw Failure(url.message());
    std::cout << *url << '\n';
  });
}

}  // namespace lumora::cli
