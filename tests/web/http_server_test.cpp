#include "web/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lumora::web {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client socket, closed when it goes.
class Connection {
 public:
  explicit Connection(int port) : sock_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
  }
  ~Connection() { ::close(sock_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void send(const std::string& bytes) const { ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  // Whether the server has closed the connection, waiting at most `wait`
  // (an answer it sent before closing is read and dropped).
  bool closedBy(std::chrono::milliseconds wait) const {
    pollfd entry{sock_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
    for (;;) {
      char buffer[4096];
      const ssize_t received = ::recv(sock_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (received > 0) continue;
      return received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }

  // One answer: status and body, or nothing when none comes within `wait`.
  std::optional<std::pair<int, std::string>> answer(std::chrono::milliseconds wait = 10s) const {
    std::string bytes;
    const auto end = Clock::now() + wait;
    size_t headEnd = std::string::npos;
    size_t length = 0;
    while (headEnd == std::string::npos || bytes.size() < headEnd + 4 + length) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd entry{sock_, POLLIN, 0};
      if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char buffer[65536];
      const ssize_t received = ::recv(sock_, buffer, sizeof(buffer), 0);
      if (received <= 0) return std::nullopt;
      bytes.append(buffer, static_cast<size_t>(received));
      if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
        std::smatch match;
        const std::string head = bytes.substr(0, headEnd);
        if (std::regex_search(head, match, std::regex("Content-Length: (\\d+)", std::regex::icase))) {
          length = std::stoul(match[1]);
        }
      }
    }
    return std::make_pair(std::stoi(bytes.substr(9, 3)), bytes.substr(headEnd + 4, length));
  }

  int socket() const { return sock_; }

 private:
  int sock_;
};

int localPort(int sock, int (*query)(int, sockaddr*, socklen_t*)) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (query(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return -1;
  return ntohs(address.sin_port);
}

// The server's end of a client connection, found among this process's
// descriptors (the server runs in the test process).
int serverEndOf(const Connection& client) {
  const int clientPort = localPort(client.socket(), ::getsockname);
  const int serverPort = localPort(client.socket(), ::getpeername);
  DIR* dir = ::opendir("/proc/self/fd");
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == client.socket()) continue;
    if (localPort(fd, ::getsockname) == serverPort && localPort(fd, ::getpeername) == clientPort) found = fd;
  }
  ::closedir(dir);
  return found;
}

class HttpServerTest : public ::testing::Test {
 protected:
  void start(const ConnectionLimits& limits = {}) {
    std::promise<std::string> address;
    server_ = std::jthread([this, limits, &address](std::stop_token stop) {
      ServerOptions options;
      options.port = 0;
      options.limits = limits;
      options.stop = stop;
      options.onListening = [&address](const std::string& text) { address.set_value(text); };
      const core::Status status = runServer(service_, options);
      EXPECT_TRUE(status) << status.message();
    });
    const std::string text = address.get_future().get();
    port_ = std::stoi(text.substr(text.rfind(':') + 1));
    Connection page(port_);
    page.send(get("/"));
    const auto start = page.answer();
    ASSERT_TRUE(start);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(start->second, match, std::regex("lumora-token\" content=\"([0-9a-f]+)")));
    token_ = match[1];
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  std::string get(const std::string& path, const std::string& headers = "") const {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers + "\r\n";
  }

  std::string command(const std::string& name, const std::string& body, const std::string& headers = "") const {
    return "POST /api/" + name + " HTTP/1.1\r\nHost: " + host() + "\r\nX-Lumora-Token: " + token_ +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
  }

  testing::DataHome home_;
  app::CommandService service_;
  std::jthread server_;  // stopped and joined first
  int port_ = 0;
  std::string token_;
};

constexpr char kSlug[] = R"({"text":"Müller & Söhne"})";
constexpr char kSlugAnswer[] = R"({"ok":true,"result":"Müller___Söhne"})";

// Small answers on a kept-alive connection must not wait for the client's
// delayed acknowledgement (Nagle's algorithm): the server's end has TCP_NODELAY.
TEST_F(HttpServerTest, KeptAliveConnectionsSendAtOnce) {
  start();
  Connection client(port_);
  for (int i = 0; i < 3; ++i) {
    client.send(command("slug_value", kSlug));
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->second, kSlugAnswer);
  }
  const int serverEnd = serverEndOf(client);
  ASSERT_GE(serverEnd, 0);
  int noDelay = 0;
  socklen_t length = sizeof(noDelay);
  ASSERT_EQ(::getsockopt(serverEnd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  EXPECT_EQ(noDelay, 1);
}

// 200 slow clients — half silent, half sending a header line now and then —
// hold connections; a command sent meanwhile is answered at once, while all
// of them are still open (so it was served beside them, not after them).
TEST_F(HttpServerTest, SlowConnectionsCannotStarveACommand) {
  start();
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<Connection>(port_));
    if (i % 2 == 1) slow.back()->send("POST /api/slug_value HTTP/1.1\r\nHost: " + host() + "\r\n");
  }
  std::atomic<bool> stop = false;
  std::thread trickle([&] {
    for (int round = 0; !stop; ++round) {
      for (size_t i = 1; i < slow.size(); i += 2) slow[i]->send("X-" + std::to_string(round) + ": y\r\n");
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(500ms);

  for (int i = 0; i < 3; ++i) {
    Connection client(port_);
    const auto begin = Clock::now();
    client.send(command("slug_value", kSlug));
    const auto answer = client.answer(4s);  // well inside the 5 s the silent ones may wait
    ASSERT_TRUE(answer) << "no answer beside 200 slow connections";
    EXPECT_EQ(answer->second, kSlugAnswer);
    EXPECT_LT(Clock::now() - begin, 2s);
  }
  stop = true;
  trickle.join();
  size_t open = 0;
  for (const auto& connection : slow) open += connection->closedBy(0ms) ? 0 : 1;
  EXPECT_EQ(open, slow.size());
}

// A silent connection is closed after the idle time; one that trickles its
// request head is closed at the head's deadline although every read gets a
// byte in time; a body that trickles is closed at the request's deadline.
TEST_F(HttpServerTest, DeadlinesCloseSlowAndSilentConnections) {
  ConnectionLimits limits;
  limits.idleTimeout = 300ms;
  limits.readTimeout = 1000ms;
  limits.headerDeadline = 600ms;
  limits.requestDeadline = 1200ms;
  start(limits);

  Connection silent(port_);
  Connection slowHead(port_);
  Connection slowBody(port_);
  slowHead.send("POST /api/slug_value HTTP/1.1\r\n");
  slowBody.send("POST /api/slug_value HTTP/1.1\r\nHost: " + host() + "\r\nX-Lumora-Token: " + token_ +
                "\r\nContent-Length: 1000\r\n\r\n{");
  const auto begin = Clock::now();
  std::optional<Clock::duration> silentClosed, headClosed, bodyClosed;
  while (Clock::now() - begin < 5s && !(silentClosed && headClosed && bodyClosed)) {
    slowHead.send("X: y\r\n");
    slowBody.send(" ");
    std::this_thread::sleep_for(100ms);
    if (!silentClosed && silent.closedBy(0ms)) silentClosed = Clock::now() - begin;
    if (!headClosed && slowHead.closedBy(0ms)) headClosed = Clock::now() - begin;
    if (!bodyClosed && slowBody.closedBy(0ms)) bodyClosed = Clock::now() - begin;
  }
  ASSERT_TRUE(silentClosed && headClosed && bodyClosed);
  EXPECT_GE(*silentClosed, 250ms);
  EXPECT_GE(*headClosed, 550ms);
  EXPECT_GE(*bodyClosed, 1150ms);

  // An ordinary request still gets its answer.
  Connection client(port_);
  client.send(command("slug_value", kSlug));
  const auto answer = client.answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, kSlugAnswer);
}

// With every place taken, a new connection takes the place of the one that
// has waited longest for a request.
TEST_F(HttpServerTest, ANewConnectionBeyondTheLimitTakesTheLongestWaitingPlace) {
  ConnectionLimits limits;
  limits.maxConnections = 4;
  start(limits);
  std::this_thread::sleep_for(200ms);  // the start page's connection has ended
  std::vector<std::unique_ptr<Connection>> waiting;
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(std::make_unique<Connection>(port_));
    std::this_thread::sleep_for(50ms);  // in order of age
  }
  Connection client(port_);
  client.send(command("slug_value", kSlug));
  const auto answer = client.answer(3s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, kSlugAnswer);
  EXPECT_TRUE(waiting[0]->closedBy(1s));
  for (size_t i = 1; i < waiting.size(); ++i) EXPECT_FALSE(waiting[i]->closedBy(0ms)) << i;
}

// The checks of who may ask stay as they were: the token, the Host (DNS
// rebinding) and the Origin; paths cannot leave the stored documents.
TEST_F(HttpServerTest, TokenHostOriginAndPathChecksHold) {
  start();
  const auto ask = [&](const std::string& request) {
    Connection client(port_);
    client.send(request);
    return client.answer().value_or(std::make_pair(0, std::string()));
  };
  EXPECT_EQ(ask(command("slug_value", kSlug)).first, 200);
  const std::string body = kSlug;
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  EXPECT_EQ(ask("POST /api/slug_value HTTP/1.1\r\nHost: " + host() + "\r\n" + length + "\r\n" + body).first, 403);
  EXPECT_EQ(ask("POST /api/slug_value HTTP/1.1\r\nHost: " + host() + "\r\nX-Lumora-Token: " + std::string(32, '0') +
                "\r\n" + length + "\r\n" + body)
                .first,
            403);
  EXPECT_EQ(ask(command("slug_value", kSlug, "Origin: http://evil.example\r\n")).first, 403);
  EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n").first, 403);
  EXPECT_EQ(ask(get("/", "Origin: http://localhost:" + std::to_string(port_) + "\r\n")).first, 200);
  for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/ui/..%2F..%2F..%2Fetc%2Fpasswd"}) {
    EXPECT_EQ(ask(get(path)).second.find("root:"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace lumora::web
