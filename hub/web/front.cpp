// front.cpp - listening, and answering requests the intake received whole.
#include "front.h"

#include <malloc.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <future>
#include <thread>

namespace hub::web {
namespace {

using Clock = std::chrono::steady_clock;

// The library's accept loop runs each connection's task at once: the task
// only hands the connection to the intake.
class AtOnce : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// A received request read from memory, its answer written to the socket
// within the limits.
class ReceivedStream : public httplib::Stream {
 public:
  ReceivedStream(int fd, std::string bytes, const FrontLimits& limits)
      : fd_(fd), bytes_(std::move(bytes)), writeWait_(limits.writeWait), deadline_(Clock::now() + limits.answerTime) {}

  bool is_readable() const override { return at_ < bytes_.size(); }
  bool is_writable() const override { return waitWritable(); }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(ptr, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = send(fd_, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitWritable()) return -1;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(done);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  // Until the socket takes more, the write wait or the answer's deadline.
  bool waitWritable() const {
    const auto now = Clock::now();
    if (now >= deadline_) return false;
    auto wait = std::min<Clock::duration>(writeWait_, deadline_ - now);
    pollfd p{fd_, POLLOUT, 0};
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    return poll(&p, 1, ms) == 1 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
  }
  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (get(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
      ip = host;
      port = std::atoi(serv);
    }
  }

  int fd_;
  std::string bytes_;
  size_t at_ = 0;
  std::chrono::milliseconds writeWait_;
  Clock::time_point deadline_;
};

}  // namespace

Front::Front(FrontLimits limits) : limits_(limits) {
  new_task_queue = [] { return new AtOnce; };
  workers_ = std::make_unique<httplib::ThreadPool>(limits_.workers);
  intake_ = std::make_unique<Intake>(limits_.intake, [this](Received r) {
    // More waiting than the workers can take soon: say so rather than queue.
    if (queued_.fetch_add(1) >= limits_.maxQueued) {
      queued_.fetch_sub(1);
      refuseConnection(r.fd, 503, "Service Unavailable", "the server is busy: try again");
      return;
    }
    auto shared = std::make_shared<Received>(std::move(r));
    workers_->enqueue([this, shared] {
      queued_.fetch_sub(1);
      answer(std::move(*shared));
    });
  });
}

Front::~Front() {
  if (stopped_) return;  // stopWithin joined the workers
  intake_->stop();
  workers_->shutdown();
}

int Front::bindTo(const std::string& host, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    *error = gai_strerror(rc);
    return -1;
  }
  int fd = -1, why = 0;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = errno;
      continue;
    }
    // Reusing an address in TIME_WAIT only: no SO_REUSEPORT, so that a
    // second server on the same address fails instead of sharing it.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      why = errno;
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    // "address already in use", as it reads after a colon.
    *error = std::strerror(why);
    if (!error->empty()) (*error)[0] = static_cast<char>(std::tolower(static_cast<unsigned char>((*error)[0])));
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  svr_sock_ = fd;
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool Front::serveConnections() { return listen_after_bind(); }

bool Front::process_and_close_socket(socket_t sock) {
  intake_->add(sock);
  return true;
}

void Front::answer(Received r) {
  {
    std::lock_guard<std::mutex> lock(activeMutex_);
    if (stopping_) {
      ::close(r.fd);
      return;
    }
    active_.insert(r.fd);
  }
  const int fd = r.fd;
  ReceivedStream stream(fd, std::move(r.bytes), limits_);
  bool closed = true;
  process_request(stream, true, closed, nullptr);
  {
    std::lock_guard<std::mutex> lock(activeMutex_);
    active_.erase(fd);
  }
  shutdown(fd, SHUT_WR);
  ::close(fd);
  // An answer (a graph, say) may take tens of megabytes for a moment: what
  // it freed goes back to the system rather than staying with the process.
  malloc_trim(0);
}

bool Front::stopWithin(std::chrono::milliseconds bound) {
  stop();
  // A stop that comes before the accept loop runs (which stop() leaves
  // alone): the loop then ends as it starts.
  if (socket_t sock = svr_sock_.exchange(INVALID_SOCKET); sock != INVALID_SOCKET) ::close(sock);
  intake_->stop();
  {
    // Answers being written end at their next write; queued ones are dropped.
    std::lock_guard<std::mutex> lock(activeMutex_);
    stopping_ = true;
    for (int fd : active_) shutdown(fd, SHUT_RDWR);
  }
  // Waited for on a thread of its own, so that a worker stuck past the
  // bound does not hold the caller.
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  std::thread([this, finished] {
    workers_->shutdown();
    finished->set_value();
  }).detach();
  stopped_ = true;
  return done.wait_for(bound) == std::future_status::ready;
}

}  // namespace hub::web
