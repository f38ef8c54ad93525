// lumora-qr serve: the browser front end on 127.0.0.1.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/commands/command_service.h"
#include "cli/cli_support.h"
#include "cli/option_values.h"
#include "web/http_server.h"

extern char** environ;

namespace lumora::cli {
namespace {

struct ServeOptions {
  int port = 8417;
  bool open = false;
};

void openInBrowser(const std::string& address) {
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    std::cerr << "Der Browser konnte nicht geöffnet werden; bitte " << address << " selbst öffnen.\n";
  }
}

}  // namespace

void addServeCommand(CLI::App& app) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App* command = app.add_subcommand("serve", "Lumora QR im Browser: lokaler Server auf 127.0.0.1");
  command->add_option("--port", options->port, "Port (Standard 8417; 0 wählt einen freien)")
      ->check(numberWithin(0, 65535, "0 bis 65535"));
  command->add_flag("--open", options->open, "Die Adresse im Browser öffnen");
  command->footer(
      "Beispiele:\n"
      "  lumora-qr serve --open\n"
      "  lumora-qr serve --port 8500\n"
      "Der Server lauscht nur auf 127.0.0.1; beenden mit Strg+C.");
  command->callback([options] {
    app::CommandService service;
    web::ServerOptions server;
    server.port = options->port;
    server.onListening = [&](const std::string& address) {
      std::cout << "Lumora QR läuft auf " << address << " (beenden mit Strg+C)" << std::endl;
      if (options->open) openInBrowser(address);
    };
    if (auto status = web::runServer(service, server); !status) throw Failure(status.message());
  });
}

}  // namespace lumora::cli
