// served.cpp - starting and stopping hubsql for the tests.
#include "served.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace web_test {
namespace {

// Starts hubsql with standard error on a pipe; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* errFd) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(HUBSQL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execve(HUBSQL_PATH, argv.data(), environ);
    _exit(127);
  }
  close(fds[1]);
  *errFd = fds[0];
  return pid;
}

int exitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Outcome runHubsql(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Outcome o;
  int fd = -1;
  pid_t pid = spawn(args, env, &fd);
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) o.err.append(buf, static_cast<size_t>(n));
  close(fd);
  o.rc = exitStatus(pid);
  return o;
}

Served::Served(const std::vector<std::string>& args, const std::vector<std::string>& env, bool quiet) {
  std::vector<std::string> all;
  if (quiet) all.push_back("--quiet");
  if (std::find(args.begin(), args.end(), "--serve") == args.end()) all.insert(all.end(), {"--serve", "0"});
  all.insert(all.end(), args.begin(), args.end());
  pid_ = spawn(all, env, &errFd_);
  // The first line says where it listens.
  char c;
  while (read(errFd_, &c, 1) == 1 && c != '\n') startLine_ += c;
  std::smatch m;
  if (!std::regex_search(startLine_, m, std::regex(R"(at http://[^ ]*:(\d+)/)"))) {
    stop();
    throw std::runtime_error("hubsql --serve did not start: " + startLine_);
  }
  port_ = std::stoi(m[1]);
}

int Served::stop(std::string* log) {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  char buf[4096];
  for (ssize_t n; log && (n = read(errFd_, buf, sizeof buf)) > 0;) log->append(buf, static_cast<size_t>(n));
  int rc = exitStatus(pid_);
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
  body["sql"] = sql;
  return post(port, "/api/sql", body.dump(), headers);
}

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawConnection::receive(std::chrono::milliseconds wait) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (fd_ >= 0) {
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
  return -1;
}

std::string sourcePath(const std::string& relative) { return std::string(HUB_SOURCE_DIR) + "/" + relative; }

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "hubwebXXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
  dir_ = templ;
}

TempDir::~TempDir() { std::filesystem::remove_all(dir_); }

std::string TempDir::write(const std::string& name, const std::string& text) const {
  std::ofstream(path(name), std::ios::binary) << text;
  return path(name);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace web_test
