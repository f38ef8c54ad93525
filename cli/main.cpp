// lumora-qr: the command-line program.
#include <algorithm>
#include <iostream>
#include <string>

#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "cli/usage.h"

namespace {

// The subcommand being parsed when an error came up.
const CLI::App& parsedCommand(const CLI::App& app) {
  const CLI::App* current = &app;
  for (auto parsed = current->get_subcommands(); !parsed.empty(); parsed = current->get_subcommands()) {
    current = parsed.front();
  }
  return *current;
}

// The hint to that subcommand's help.
std::string helpHint(const CLI::App& app) {
  std::string command;
  for (const CLI::App* current = &parsedCommand(app); current != nullptr; current = current->get_parent()) {
    command = current->get_name() + (command.empty() ? "" : " " + command);
  }
  return " (siehe " + command + " --help)";
}

}  // namespace

int main(int argc, char** argv) {
  using lumora::cli::forTerminal;
  CLI::App app{"Lumora QR – QR-Codes in eigener CI, lokal erzeugt.", "lumora-qr"};
  lumora::cli::useGermanFrame(app);
  app.require_subcommand(1);
  app.footer(
      "Beispiele:\n"
      "  lumora-qr svg \"https://www.example.com\" -o code.svg\n"
      "  lumora-qr png --size 900 --foreground navy -o code.png \"https://www.example.com\"\n"
      "  lumora-qr batch Tabelle.xlsx -o QR-Codes.zip\n"
      "  lumora-qr serve --open\n"
      "Hilfe zu einem Befehl: lumora-qr BEFEHL --help");
  lumora::cli::addSvgCommand(app);
  lumora::cli::addPngCommand(app);
  lumora::cli::addPdfCommand(app);
  lumora::cli::addCheckCommand(app);
  lumora::cli::addBatchCommand(app);
  lumora::cli::addMergeCommand(app);
  lumora::cli::addRowsCommand(app);
  lumora::cli::addPresetsCommand(app);
  lumora::cli::addLogoCommand(app);
  lumora::cli::addServeCommand(app);
  lumora::cli::addApiCommand(app);
  lumora::cli::listCommands(app);

  if (argc <= 1) {
    std::cerr << lumora::cli::shortUsage(app);
    return 2;
  }
  const auto known = [&app](const std::string& name) {
    const auto commands = app.get_subcommands({});
    return std::any_of(commands.begin(), commands.end(), [&](const CLI::App* c) { return c->get_name() == name; });
  };
  if (argv[1][0] != '-' && !known(argv[1])) {
    std::cerr << "lumora-qr: Unbekannter Befehl „" << forTerminal(argv[1], lumora::cli::TerminalText::Field)
              << "“ (siehe lumora-qr --help)\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "lumora-qr: " << forTerminal(lumora::cli::germanMessage(e, parsedCommand(app))) << helpHint(app)
              << '\n';
    return 2;
  } catch (const lumora::cli::UsageError& e) {
    std::cerr << "lumora-qr: " << forTerminal(e.what()) << '\n';
    return 2;
  } catch (const lumora::cli::Interrupted&) {
    return lumora::cli::kInterruptedStatus;
  } catch (const lumora::cli::Failure& e) {
    if (*e.what() != '\0') std::cerr << forTerminal(e.what()) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "lumora-qr: " << forTerminal(e.what()) << '\n';
    return 1;
  }
  return 0;
}
