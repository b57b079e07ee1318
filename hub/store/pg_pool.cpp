// pg_pool.cpp - connections kept open between view queries (pg_pool.h).
#include "hub/store/pg_pool.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace hub::server::pg {

namespace {

// A session idle this long is closed rather than trusted again: the server
// or a firewall between may have dropped it without a word.
constexpr auto kIdleLifetime = std::chrono::minutes(5);

// The sessions each thread holds, by target.
thread_local std::unordered_map<std::string, int> heldHere;

// Whether an idle connection still stands.  It should have nothing to read:
// a server that restarted or ended the session has sent its last message, or
// closed the socket, meanwhile.
bool stillStands(PGconn* c) {
  if (PQstatus(c) != CONNECTION_OK) return false;
  pollfd p{PQsocket(c), POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready == 0) return true;
  return ready > 0 && PQconsumeInput(c) && PQstatus(c) == CONNECTION_OK && !(p.revents & (POLLHUP | POLLERR));
}

}  // namespace

std::string poolKey(const std::string& conninfo, const PgAuth& auth) {
  return conninfo + '\n' + (auth.hub ? "hub" : "route " + auth.password);
}

std::chrono::milliseconds poolWait(const PgTimeouts& timeouts) {
  return std::chrono::seconds(timeouts.connectSeconds) + std::chrono::milliseconds(timeouts.statementMilliseconds);
}

Pool& Pool::process() {
  // Never destroyed (a thread may give a session back during exit); the idle
  // connections are closed at exit, so that servers see sessions end rather
  // than clients lost.
  static Pool* pool = [] {
    auto* p = new Pool;
    std::atexit([] { process().clear(); });
    return p;
  }();
  return *pool;
}

std::unique_ptr<Session> Pool::lease(const std::string& target, size_t limit, std::chrono::milliseconds wait,
                                     std::string* error) {
  std::vector<std::unique_ptr<Session>> stale;  // closed outside the lock
  std::unique_ptr<Session> found;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + wait;
    Target& t = targets_[target];
    t.limit = std::max<size_t>(limit, 1);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      while (!found && !t.idle.empty()) {
        Idle last = std::move(t.idle.back());
        t.idle.pop_back();
        if (now - last.since < kIdleLifetime) {
          found = std::move(last.session);
        } else {
          stale.push_back(std::move(last.session));
          --t.out;
        }
      }
      if (found) break;
      if (t.out < t.limit || heldHere[target] > 0) {
        ++t.out;
        break;
      }
      if (returned_.wait_until(lock, deadline) == std::cv_status::timeout && t.idle.empty() && t.out >= t.limit) {
        *error = "all " + std::to_string(t.limit) + " connections to the database are in use";
        return nullptr;
      }
    }
  }
  stale.clear();
  if (!found) found = std::make_unique<Session>();
  if (found->conn && !stillStands(found->conn.get())) {
    found->conn.reset();
    found->prepared.clear();
    found->reused = false;
    found->commitPending = false;
  }
  ++heldHere[target];
  return found;
}

void Pool::giveBack(const std::string& target, std::unique_ptr<Session> session) {
  if (--heldHere[target] <= 0) heldHere.erase(target);
  std::unique_ptr<Session> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Target& t = targets_[target];
    if (session && session->conn && PQstatus(session->conn.get()) == CONNECTION_OK && t.out <= t.limit) {
      session->reused = true;
      t.idle.push_back({std::move(session), std::chrono::steady_clock::now()});
    } else {
      closed = std::move(session);
      --t.out;
    }
  }
  returned_.notify_one();
}

void Pool::clear() {
  std::vector<std::unique_ptr<Session>> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, t] : targets_) {
      for (Idle& i : t.idle) closed.push_back(std::move(i.session));
      t.out -= t.idle.size();
      t.idle.clear();
    }
  }
  returned_.notify_all();
}

}  // namespace hub::server::pg
