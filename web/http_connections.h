// How the browser front end's server holds its connections: each on a thread
// of its own up to a limit, small answers sent at once (TCP_NODELAY), and
// time-outs and deadlines so that slow or silent clients cannot hold the
// server.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>

#include "web/http_server.h"

namespace lumora::web {

class ConnectionRegistry;

// An httplib server that serves each connection with these limits instead of
// the library's fixed pool of eight threads.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(const ConnectionLimits& limits);
  ~GuardedServer() override;

  // Lets the system queue as many connections as it allows until they are
  // accepted (the library asks for five, so a burst of connections had new
  // ones wait a second or more for the retry of their first packet).
  void widenBacklog();

  // Ends listening and every connection's wait, also when called before
  // listening has begun (the library's stop() is ignored then).
  void stopServing();

 private:
  // Called by the library on the connection's own thread for each accepted
  // socket; serves its requests one after another and closes it.
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
  std::shared_ptr<ConnectionRegistry> registry_;
};

}  // namespace lumora::web
