// lumora-qr: the command-line program.
#include <iostream>

#include "cli/cli_support.h"
#include "cli/terminal_text.h"

int main(int argc, char** argv) {
  using lumora::cli::forTerminal;
  CLI::App app{"Lumora QR – QR-Codes in eigener CI, lokal erzeugt.", "lumora-qr"};
  app.set_version_flag("--version", "lumora-qr 0.1.3");
  app.require_subcommand(1);
  lumora::cli::addSvgCommand(app);
  lumora::cli::addApiCommand(app);
  lumora::cli::addRowsCommand(app);
  lumora::cli::addBatchCommand(app);
  lumora::cli::addServeCommand(app);
  lumora::cli::addPresetsCommand(app);
  lumora::cli::addPngCommand(app);
  lumora::cli::addPdfCommand(app);
  lumora::cli::addCheckCommand(app);
  lumora::cli::addLogoCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "lumora-qr: " << forTerminal(e.what()) << " (siehe lumora-qr --help)\n";
    return 2;
  } catch (const lumora::cli::UsageError& e) {
    std::cerr << "lumora-qr: " << forTerminal(e.what()) << '\n';
    return 2;
  } catch (const lumora::cli::Failure& e) {
    if (*e.what() != '\0') std::cerr << forTerminal(e.what()) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "lumora-qr: " << forTerminal(e.what()) << '\n';
    return 1;
  }
  return 0;
}
