// served.cpp - starting and stopping hubsql for the tests.
#include "served.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace web_test {
namespace {

// Starts hubsql with standard error on a pipe; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* errFd) {
  int fds[2];
  // Close-on-exec keeps these descriptors out of other children, where a copy of the write end
  // would hold the pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  test_support::Launch launch;
  launch.err = fds[1];
  launch.env = env;
  const pid_t pid = test_support::spawn(HUBSQL_PATH, args, launch);
  // The parent has to drop its own write end: otherwise reading errFd would never reach end of
  // file after hubsql exits, and the loops in Served would hang.
  close(fds[1]);
  *errFd = fds[0];
  return pid;
}

}  // namespace

Outcome runHubsql(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return test_support::run(HUBSQL_PATH, args, "", env);
}

Served::Served(const std::vector<std::string>& args, const std::vector<std::string>& env, bool quiet) {
  std::vector<std::string> all;
  if (quiet) all.push_back("--quiet");
  // Port 0 lets the system choose a free port; the real one is read back from the start line.
  if (std::find(args.begin(), args.end(), "--serve") == args.end()) all.insert(all.end(), {"--serve", "0"});
  all.insert(all.end(), args.begin(), args.end());
  pid_ = spawn(all, env, &errFd_);
  // The first line says where it listens.
  char c;
  while (read(errFd_, &c, 1) == 1 && c != '\n') startLine_ += c;
  std::smatch m;
  if (!std::regex_search(startLine_, m, std::regex(R"(at http://[^ ]*:(\d+)/)"))) {
    // A constructor that throws gets no destructor call, so the child and the pipe are released
    // here.
    stop();
    throw std::runtime_error("hubsql --serve did not start: " + startLine_);
  }
  port_ = std::stoi(m[1]);
}

int Served::stop(std::string* log) {
  // A second call finds -1 and does nothing, so the destructor may follow an explicit stop().
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  char buf[4096];
  // Drains the pipe before waiting for the exit, so a server with much to log is not stuck on a
  // full pipe.
  for (ssize_t n; log && (n = read(errFd_, buf, sizeof buf)) > 0;) log->append(buf, static_cast<size_t>(n));
  int rc = test_support::exitStatus(pid_);
  pid_ = -1;
  close(errFd_);
  return rc;
}

Served::~Served() { stop(); }

Reply get(int port, const std::string& path, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto res = client.Get(path.c_str(), headers);
  if (!res) return {};
  // The last argument turns parse exceptions off, so a page that is not JSON still yields a Reply
  // with its text.
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body, res->headers};
}

Reply post(int port, const std::string& path, const std::string& body, const httplib::Headers& headers,
           const std::string& contentType) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto res = client.Post(path.c_str(), headers, body, contentType.c_str());
  if (!res) return {};
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body, res->headers};
}

Reply postSql(int port, const std::string& sql, const nlohmann::json& more, const httplib::Headers& headers) {
  nlohmann::json body = more;
  // Set after copying `more`, so `sql` wins over a key of that name in it.
  body["sql"] = sql;
  return post(port, "/api/sql", body.dump(), headers);
}

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection leaves fd_ at -1, which ok() reports and send() and receive() check
  // themselves.
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  // MSG_NOSIGNAL turns writing to a closed connection into a false result instead of a SIGPIPE
  // that would end the test program. A partial send counts as failure too.
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::receive(std::chrono::milliseconds wait) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (fd_ >= 0) {
    // Each poll gets only the time left until one fixed end, so a server that trickles bytes
    // cannot stretch the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

int rawStatus(const std::string& answer) {
  std::smatch m;
  return std::regex_search(answer, m, std::regex(R"(^HTTP/1\.1 (\d{3}) )")) ? std::stoi(m[1]) : 0;
}

long residentKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  // Reached when the process is gone or its status has no such field.
  return -1;
}

}  // namespace web_test
