// The browser front end's round trip: one command after another on a
// kept-alive connection (as a browser sends them), and on a new connection
// each time, against the server running in this process on 127.0.0.1.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "web/http_server.h"

namespace {

// The server on a free port for the whole run, with its page's token.
struct RunningServer {
  lumora::app::CommandService service;
  std::jthread thread;
  int port = 0;
  std::string token;

  RunningServer() {
    std::promise<int> listening;
    thread = std::jthread([this, &listening](std::stop_token stop) {
      lumora::web::ServerOptions options;
      options.port = 0;
      options.stop = stop;
      options.onListening = [&](const std::string& address) {
        listening.set_value(std::stoi(address.substr(address.rfind(':') + 1)));
      };
      if (!lumora::web::runServer(service, options)) std::abort();
    });
    port = listening.get_future().get();
  }
};

RunningServer& server() {
  static RunningServer running;
  return running;
}

int connectToServer() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server().port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) throw std::runtime_error("connect");
  return sock;
}

// Sends `request` and reads one answer; false when the server closed the
// connection instead (it closes kept-alive connections after some requests).
bool roundTrip(int sock, const std::string& request, std::string& answer) {
  if (::send(sock, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  answer.clear();
  size_t headEnd = std::string::npos;
  size_t total = 0;
  for (;;) {
    char buffer[65536];
    const ssize_t received = ::recv(sock, buffer, sizeof(buffer), 0);
    if (received <= 0) return false;
    answer.append(buffer, static_cast<size_t>(received));
    if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
      const size_t at = answer.find("Content-Length: ");
      total = headEnd + 4 + (at < headEnd ? std::strtoul(answer.c_str() + at + 16, nullptr, 10) : 0);
    }
    if (headEnd != std::string::npos && answer.size() >= total) return true;
  }
}

std::string commandRequest(const std::string& name, const std::string& body) {
  const std::string host = "127.0.0.1:" + std::to_string(server().port);
  if (server().token.empty()) {
    const int sock = connectToServer();
    std::string page;
    roundTrip(sock, "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", page);
    ::close(sock);
    std::smatch match;
    if (std::regex_search(page, match, std::regex("lumora-token\" content=\"([0-9a-f]+)"))) server().token = match[1];
  }
  return "POST /api/" + name + " HTTP/1.1\r\nHost: " + host + "\r\nX-Lumora-Token: " + server().token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kMatrixBody = R"({"text":"https://www.example.com/angebot?utm_source=flyer","level":"H"})";
const std::string kSlugBody = R"({"text":"Müller & Söhne GmbH"})";

void keptAlive(benchmark::State& state, const std::string& request) {
  int sock = connectToServer();
  std::string answer;
  for (auto _ : state) {
    while (!roundTrip(sock, request, answer)) {
      ::close(sock);
      sock = connectToServer();
    }
  }
  ::close(sock);
}

void newConnections(benchmark::State& state, const std::string& request) {
  std::string answer;
  for (auto _ : state) {
    const int sock = connectToServer();
    roundTrip(sock, request, answer);
    ::close(sock);
  }
}

void BM_ServerMatrixKeptAlive(benchmark::State& state) { keptAlive(state, commandRequest("matrix", kMatrixBody)); }
BENCHMARK(BM_ServerMatrixKeptAlive)->UseRealTime();

void BM_ServerSlugKeptAlive(benchmark::State& state) { keptAlive(state, commandRequest("slug_value", kSlugBody)); }
BENCHMARK(BM_ServerSlugKeptAlive)->UseRealTime();

void BM_ServerSlugNewConnection(benchmark::State& state) {
  newConnections(state, commandRequest("slug_value", kSlugBody));
}
BENCHMARK(BM_ServerSlugNewConnection)->UseRealTime();

}  // namespace
