// lumora-qr api: the command service as JSON lines on standard input and output.
#include <iostream>
#include <string>

#include "app/command_service.h"
#include "cli/cli_support.h"
#include "cli/terminal_text.h"

namespace lumora::cli {

void addApiCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "api", "Befehlsdienst: eine JSON-Anfrage pro Zeile auf stdin, eine Antwort pro Zeile auf stdout");
  command->callback([] {
    app::CommandService service;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      std::cout << jsonForTerminal(service.handleLine(line)) << '\n' << std::flush;
    }
  });
}

}  // namespace lumora::cli
