// The browser front end: the interface documents and the command service over
// HTTP on 127.0.0.1 only.
#pragma once

#include <functional>
#include <string>

#include "app/commands/command_service.h"

namespace lumora::web {

struct ServerOptions {
  int port = 8417;  // 0 chooses a free port
  // Called once the server listens, with its address (http://127.0.0.1:PORT/).
  std::function<void(const std::string& address)> onListening;
};

// Serves until the process is stopped. Fails with a German message when the
// port cannot be bound.
core::Status runServer(app::CommandService& service, const ServerOptions& options);

// The start document as this server hands it out: the page's token in a meta
// element, and the content policy's connect-src widened to the page's own
// origin so that the page can reach its own server.
std::string prepareStartDocument(std::string html, const std::string& token);

}  // namespace lumora::web
