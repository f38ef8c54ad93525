// lumora-qr check: reads the code in an image back and compares its text.
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "core/readback.h"

namespace lumora::cli {
namespace {

struct CheckOptions {
  std::string file;
  std::string expected;
};

void runCheck(const CheckOptions& options) {
  std::string bytes;
  try {
    bytes = readInput(options.file);
  } catch (const Failure&) {
    bytes.clear();  // an unreadable file is a failed check like an undecodable one
  }
  const core::ValidationResult verdict = core::checkImage(bytes, options.expected);
  std::cout << verdict.message << '\n';
  if (verdict.ok != true) throw Failure(verdict.raw && !verdict.raw->empty() ? "Gelesen: " + *verdict.raw : "");
}

}  // namespace

void addCheckCommand(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand("check", "Einen QR-Code in einem Bild zurücklesen und prüfen");
  command->add_option("FILE", options->file, "Bilddatei (PNG, JPEG, WebP, SVG); - liest die Standardeingabe")
      ->required();
  command->add_option("--expect", options->expected, "Erwarteter Inhalt, genau so wie gedruckt")->required();
  command->callback([options] { runCheck(*options); });
}

}  // namespace lumora::cli
