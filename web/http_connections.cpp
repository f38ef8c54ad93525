#include "web/http_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::web {

using Clock = std::chrono::steady_clock;

// What a connection is doing, for choosing one to close when all are taken.
enum class ConnectionState {
  Waiting,  // for the first byte of its next request
  Head,     // receiving a request line and headers
  Busy,     // receiving a body, being answered, or sending the answer
};

// The open connections with their state, so that the one that has waited
// longest for a request can be closed when a new connection needs its place.
class ConnectionRegistry {
 public:
  void update(int sock, ConnectionState state) {
    std::lock_guard lock(mutex_);
    connections_[sock] = {state, Clock::now()};
  }

  // Called before the socket is closed, so that no other connection that
  // later gets the same descriptor is shut down by mistake.
  void remove(int sock) {
    std::lock_guard lock(mutex_);
    connections_.erase(sock);
  }

  // Shuts down the connection that has waited longest for (the rest of) a
  // request head; its thread then ends it.
  void closeLongestWaiting() {
    std::lock_guard lock(mutex_);
    auto oldest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (it->second.state == ConnectionState::Busy) continue;
      if (oldest == connections_.end() || it->second.since < oldest->second.since) oldest = it;
    }
    if (oldest == connections_.end()) return;
    ::shutdown(oldest->first, SHUT_RDWR);
    connections_.erase(oldest);
  }

 private:
  struct Entry {
    ConnectionState state;
    Clock::time_point since;
  };
  std::mutex mutex_;
  std::map<int, Entry> connections_;
};

namespace {

// The library's task queue, one job per accepted connection: a thread for
// every connection up to the limit (threads are kept for later connections).
// At the limit the job waits and the registry closes a waiting connection.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  ConnectionThreads(size_t limit, std::shared_ptr<ConnectionRegistry> registry)
      : limit_(std::max<size_t>(limit, 1)), registry_(std::move(registry)) {}

  void enqueue(std::function<void()> job) override {
    bool full = false;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (jobs_.size() <= idle_) {
        ready_.notify_one();
      } else if (threads_.size() < limit_) {
        threads_.emplace_back([this] { work(); });
      } else {
        full = true;
      }
    }
    if (full) registry_->closeLongestWaiting();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t limit_;
  std::shared_ptr<ConnectionRegistry> registry_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;  // only added to while the server runs
  size_t idle_ = 0;
  bool stopping_ = false;
};

int millisecondsUntil(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `sock` has `events` or `end` passes; stops early when the
// server stops (checked every 100 ms).
bool waitFor(int sock, short events, Clock::time_point end, const std::atomic<socket_t>& serverSocket) {
  for (;;) {
    if (serverSocket == INVALID_SOCKET) return false;
    const int left = millisecondsUntil(end);
    pollfd entry{sock, events, 0};
    const int ready = ::poll(&entry, 1, std::min(left, 100));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (left == 0) return false;
  }
}

// One connection as the library reads and writes it: buffered reads, each
// bounded by the read time-out and by the request's deadlines, and writes
// bounded by the write time-out.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, const ConnectionLimits& limits, ConnectionRegistry& registry,
                   const std::atomic<socket_t>& serverSocket)
      : sock_(sock), limits_(limits), registry_(registry), serverSocket_(serverSocket) {}

  // Waits up to the idle time-out for the next request's first byte and
  // starts its deadlines.
  bool nextRequest() {
    registry_.update(sock_, ConnectionState::Waiting);
    if (start_ == end_ && !waitFor(sock_, POLLIN, Clock::now() + limits_.idleTimeout, serverSocket_)) return false;
    requestStart_ = Clock::now();
    headComplete_ = false;
    lineLength_ = 1;
    registry_.update(sock_, ConnectionState::Head);
    return true;
  }

  bool is_readable() const override { return start_ != end_ || waitFor(sock_, POLLIN, readEnd(), serverSocket_); }

  bool is_writable() const override {
    return waitFor(sock_, POLLOUT, Clock::now() + limits_.writeTimeout, serverSocket_);
  }

  ssize_t read(char* out, size_t size) override {
    if (start_ == end_) {
      if (!waitFor(sock_, POLLIN, readEnd(), serverSocket_)) return -1;
      ssize_t received;
      do {
        received = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      } while (received < 0 && errno == EINTR);
      if (received <= 0) return received;
      start_ = 0;
      end_ = static_cast<size_t>(received);
    }
    const size_t count = std::min(size, end_ - start_);
    std::memcpy(out, buffer_.data() + start_, count);
    start_ += count;
    if (!headComplete_) noteHeadBytes(out, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* data, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = ::send(sock_, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // The end of the current wait for more request bytes: the read time-out,
  // cut short by the deadline of the request's head or of the whole request.
  Clock::time_point readEnd() const {
    const Clock::time_point deadline =
        requestStart_ + (headComplete_ ? limits_.requestDeadline : limits_.headerDeadline);
    return std::min(Clock::now() + limits_.readTimeout, deadline);
  }

  // Finds the empty line that ends the request head.
  void noteHeadBytes(const char* data, size_t size) {
    for (size_t i = 0; i < size && !headComplete_; ++i) {
      if (data[i] == '\n') {
        headComplete_ = lineLength_ == 0;
        lineLength_ = 0;
      } else if (data[i] != '\r') {
        ++lineLength_;
      }
    }
    if (headComplete_) registry_.update(sock_, ConnectionState::Busy);
  }

  template <typename Query>
  void address(Query query, std::string& ip, int& port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    ip.clear();
    port = -1;
    if (query(sock_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return;
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (storage.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
      ::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size());
      port = ntohs(v4->sin_port);
    } else if (storage.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text.data(), text.size());
      port = ntohs(v6->sin6_port);
    }
    ip = text.data();
  }

  const int sock_;
  const ConnectionLimits& limits_;
  ConnectionRegistry& registry_;
  const std::atomic<socket_t>& serverSocket_;
  std::array<char, 16384> buffer_{};
  size_t start_ = 0;
  size_t end_ = 0;
  Clock::time_point requestStart_ = Clock::now();
  bool headComplete_ = false;
  size_t lineLength_ = 1;
};

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits)
    : limits_(limits), registry_(std::make_shared<ConnectionRegistry>()) {
  set_tcp_nodelay(true);
  new_task_queue = [this] { return new ConnectionThreads(limits_.maxConnections, registry_); };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::widenBacklog() {
  const socket_t sock = svr_sock_;
  if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

void GuardedServer::stopServing() {
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock == INVALID_SOCKET) return;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  // Small answers go out at once instead of waiting for the client's
  // delayed acknowledgement of the previous segment.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  bool ok = false;
  {
    ConnectionStream stream(sock, limits_, *registry_, svr_sock_);
    for (size_t left = std::max<size_t>(limits_.requestsPerConnection, 1); left > 0; --left) {
      if (!stream.nextRequest()) break;
      bool closed = false;
      ok = process_request(stream, left == 1, closed, nullptr);
      if (!ok || closed) break;
    }
  }
  registry_->remove(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace lumora::web
