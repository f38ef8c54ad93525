// The browser front end: the interface documents and the command service over
// HTTP on 127.0.0.1 only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

#include "app/command_service.h"

namespace lumora::web {

// What one client may hold of the server. Every connection is served on a
// thread of its own, so slow clients cannot keep others waiting.
struct ConnectionLimits {
  // Connections served at once. Beyond it a new connection waits, and the
  // connection that has waited longest for (the rest of) a request is closed.
  size_t maxConnections = 256;
  // Requests answered on one kept-alive connection before it is closed.
  size_t requestsPerConnection = 5;
  // How long a kept-alive connection may stay silent between requests.
  std::chrono::milliseconds idleTimeout{5000};
  // How long a read or a write may wait for the client within a request.
  std::chrono::milliseconds readTimeout{5000};
  std::chrono::milliseconds writeTimeout{5000};
  // From a request's first byte: by when its request line and headers, and
  // by when its whole body, must have arrived.
  std::chrono::milliseconds headerDeadline{10000};
  std::chrono::milliseconds requestDeadline{60000};
};

struct ServerOptions {
  int port = 8417;  // 0 chooses a free port
  // Called once the server listens, with its address (http://127.0.0.1:PORT/).
  std::function<void(const std::string& address)> onListening;
  ConnectionLimits limits;
  // Ends serving when requested (without it the server runs until the
  // process ends).
  std::stop_token stop;
};

// Serves until the process is stopped or `options.stop` is requested. Fails
// with a German message when the port cannot be bound.
core::Status runServer(app::CommandService& service, const ServerOptions& options);

// The start document as this server hands it out: the page's token in a meta
// element, and the content policy's connect-src widened to the page's own
// origin so that the page can reach its own server.
std::string prepareStartDocument(std::string html, const std::string& token);

}  // namespace lumora::web
