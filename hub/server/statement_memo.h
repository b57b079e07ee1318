// statement_memo.h - the answers of the statements the views send within
// one user statement, kept so that an identical statement is answered from
// them instead of going to its database again.
//
// A user statement (a join of the report with its detail rows, an analysis
// table, a page's request) runs many view queries, and the merge view reads
// the node directory and every PlexHub's systems again in each of them.
// While a statement scope is open (Server::beginStatement), a statement
// that ran to its end on a store is kept under its store, text, AT node and
// bound values; the same statement again is answered from the rows kept.
// An answer is kept the second time its statement runs, so that the
// statements a scope sends once (most of the report's, each the size of a
// PlexHub's enqueues) take no room.  Only complete answers are kept: a
// statement that failed, or that its caller stopped before its end, is run
// again the next time.  What is kept is bounded in bytes (past the bound,
// statements simply run), and dropped when the scope ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "hub/store/store.h"

namespace hub::server {

class StatementMemo {
 public:
  struct Answer;

  explicit StatementMemo(size_t boundBytes) : bound_(boundBytes) {}
  ~StatementMemo();
  StatementMemo(const StatementMemo&) = delete;
  StatementMemo& operator=(const StatementMemo&) = delete;

  // Scopes nest; answers are kept only inside one.  leave() returns whether
  // the outermost scope ended (what was kept is then dropped).
  void enter() { ++depth_; }
  bool leave();
  bool open() const { return depth_ > 0; }

  // ---- used by the stores' cursors (keepingAnswers) ----
  std::shared_ptr<const Answer> find(const std::string& key);
  // Whether a statement of this key ran before in the scope (it is now
  // marked as run).
  bool ranBefore(const std::string& key);
  // Whether `more` bytes may still be kept in this scope.
  bool fits(size_t more) const { return bytes_ + more <= bound_; }
  // Which scope is open: an answer begun in one is kept only in the same.
  uint64_t scope() const { return scope_; }
  void keep(uint64_t scope, std::string key, std::shared_ptr<const Answer> answer);

 private:
  size_t bound_;
  int depth_ = 0;
  uint64_t scope_ = 0;
  size_t bytes_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const Answer>> answers_;
  std::unordered_set<size_t> ran_;  // hashes of the keys run once: a collision only keeps an answer early
};

// `store` with its statements' answers kept in `memo` while a scope is open;
// `name` tells the store apart from others of the memo (its route target,
// or "" for the hub's own database).
std::unique_ptr<Store> keepingAnswers(std::unique_ptr<Store> store, StatementMemo& memo, std::string name);

}  // namespace hub::server
