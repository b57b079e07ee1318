// intake.cpp - reading requests whole on one thread (epoll).
#include "intake.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>

namespace hub::web {
namespace {

using Clock = std::chrono::steady_clock;

// A connection being read.  `serial` tells it from a later connection that
// was given the same descriptor.
struct Pending {
  std::string bytes;
  Clock::time_point deadline;
  uint64_t serial = 0;
  bool continued = false;  // "100 Continue" sent
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Where the head ends (after its blank line), or npos.
size_t headEnd(std::string_view bytes) {
  size_t crlf = bytes.find("\r\n\r\n"), lf = bytes.find("\n\n");
  size_t end = std::min(crlf == std::string_view::npos ? crlf : crlf + 4, lf == std::string_view::npos ? lf : lf + 2);
  return end;
}

// Whether the head asks for "100 Continue" before its body.
bool expectsContinue(std::string_view head) {
  for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();) {
    size_t next = head.find('\n', at + 1);
    std::string_view line = head.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameName(trimmed(line.substr(0, colon)), "expect"))
      return sameName(trimmed(line.substr(colon + 1)), "100-continue");
    at = next;
  }
  return false;
}

}  // namespace

size_t wholeRequestLength(std::string_view bytes, const IntakeLimits& limits) {
  const size_t end = headEnd(bytes);
  if (end == std::string_view::npos) return bytes.size() > limits.headBytes ? bytes.size() : 0;
  const std::string_view head = bytes.substr(0, end);
  size_t body = 0;
  bool lengthSeen = false, chunked = false;
  for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();) {
    size_t next = head.find('\n', at + 1);
    std::string_view line = head.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    at = next;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trimmed(line.substr(0, colon)), value = trimmed(line.substr(colon + 1));
    if (sameName(name, "content-length")) {
      size_t n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // A second length, or one that is no number or too long: the head
      // alone goes on, to be refused without waiting for a body.
      if (lengthSeen || value.empty() || ec != std::errc() || p != value.data() + value.size() || n > limits.bodyBytes)
        return end;
      lengthSeen = true;
      body = n;
    } else if (sameName(name, "transfer-encoding")) {
      chunked = value.find("chunked") != std::string_view::npos;
    }
  }
  if (chunked) {
    // A chunked body ends with its zero-length chunk.
    const std::string_view rest = bytes.substr(end);
    if (rest.rfind("0\r\n\r\n", 0) == 0) return end + 5;
    if (size_t last = rest.find("\r\n0\r\n\r\n"); last != std::string_view::npos) return end + last + 7;
    return rest.size() > limits.bodyBytes ? bytes.size() : 0;
  }
  return bytes.size() >= end + body ? end + body : 0;
}

void refuseConnection(int fd, int status, const char* reason, const std::string& message) {
  const std::string body = nlohmann::json{{"error", message}, {"status", status}}.dump();
  const std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
  (void)!send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  close(fd);
}

namespace {

// The connections being read, each until its request is whole or its time
// is up; the oldest is the first to go when there are too many.
class Connections {
 public:
  Connections(int epoll, const IntakeLimits& limits, const std::function<void(Received)>& onRequest)
      : epoll_(epoll), limits_(limits), onRequest_(onRequest) {}

  bool has(int fd) const { return pending_.count(fd) != 0; }

  // Takes a new connection, closing the oldest (503) when there are as
  // many as may be read at once.
  void add(int fd) {
    if (pending_.size() >= limits_.maxPending) {
      const int old = oldest();
      forget(old);
      refuseConnection(old, 503, "Service Unavailable", "too many connections are open: try again");
    }
    Pending& p = pending_[fd];
    p = Pending{};
    p.deadline = Clock::now() + limits_.wait;
    p.serial = ++serial_;
    byAge_.emplace_back(p.serial, fd);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    read(fd);  // a request may be there already
  }

  // Reads what has come on `fd`; a whole request goes on, a closed
  // connection is forgotten.
  void read(int fd) {
    Pending& p = pending_[fd];
    char buf[16384];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        forget(fd);  // the client went away
        close(fd);
        return;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      p.bytes.append(buf, static_cast<size_t>(n));
      if (size_t whole = wholeRequestLength(p.bytes, limits_)) {
        Received r{fd, std::move(p.bytes)};
        r.bytes.resize(whole);
        forget(fd);
        onRequest_(std::move(r));
        return;
      }
    }
    if (!p.continued && headEnd(p.bytes) != std::string::npos && expectsContinue(p.bytes)) {
      p.continued = true;
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)!send(fd, kContinue, sizeof kContinue - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }

  // How long to wait for more: until the oldest's time is up, at most 1 s.
  int waitMs() {
    const int fd = oldest();
    if (fd < 0) return 1000;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_[fd].deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left + 1, 0, 1000));
  }

  // Closes the connections past their time (408): the whole request never came.
  void expire() {
    const auto now = Clock::now();
    for (int fd; (fd = oldest()) >= 0 && pending_[fd].deadline <= now;) {
      forget(fd);
      refuseConnection(fd, 408, "Request Timeout",
                       "the request did not arrive within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits_.wait).count()) +
                           " s");
    }
  }

  void closeAll() {
    for (auto& [fd, _] : pending_) close(fd);
    pending_.clear();
  }

 private:
  void forget(int fd) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    pending_.erase(fd);
  }
  // The oldest connection still being read, dropping stale entries.
  int oldest() {
    while (!byAge_.empty()) {
      auto it = pending_.find(byAge_.front().second);
      if (it != pending_.end() && it->second.serial == byAge_.front().first) return it->first;
      byAge_.pop_front();
    }
    return -1;
  }

  const int epoll_;
  const IntakeLimits& limits_;
  const std::function<void(Received)>& onRequest_;
  std::map<int, Pending> pending_;
  std::deque<std::pair<uint64_t, int>> byAge_;  // oldest first; entries of finished ones are skipped
  uint64_t serial_ = 0;
};

}  // namespace

Intake::Intake(IntakeLimits limits, std::function<void(Received)> onRequest)
    : limits_(limits), onRequest_(std::move(onRequest)) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  thread_ = std::thread([this] { run(); });
}

Intake::~Intake() {
  stop();
  close(wake_);
  close(epoll_);
}

void Intake::add(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    added_.push_back(fd);
  }
  uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

void Intake::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

bool Intake::takeAdded(std::vector<int>* added) {
  uint64_t count;
  (void)!read(wake_, &count, sizeof count);
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) {
    for (int a : added_) close(a);
    added_.clear();
    return false;
  }
  added->swap(added_);
  return true;
}

void Intake::run() {
  Connections connections(epoll_, limits_, onRequest_);
  epoll_event events[64];
  for (;;) {
    int n = epoll_wait(epoll_, events, 64, connections.waitMs());
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd != wake_) {
        if (connections.has(fd)) connections.read(fd);
        continue;
      }
      std::vector<int> added;
      if (!takeAdded(&added)) {
        connections.closeAll();
        return;
      }
      for (int a : added) connections.add(a);
    }
    connections.expire();
  }
}

}  // namespace hub::web
