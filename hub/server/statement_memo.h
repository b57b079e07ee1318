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
//
// On a store that can (Store::asksAhead) and is reached over a network, or
// on any that can with HUB_ASK_AHEAD=1 in the environment (HUB_ASK_AHEAD=0:
// on none), a statement the views send at a node is asked together with
// the same statement at the nodes the predictor expects next
// (node_predictor.h), in one round trip; their answers are kept even on
// their first run, for the views' own identical statements to find (read
// from the store when first looked for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hub/server/node_predictor.h"
#include "hub/store/store.h"

namespace hub::server {

class StatementMemo {
 public:
  struct Answer;

  explicit StatementMemo(size_t boundBytes);
  ~StatementMemo();
  StatementMemo(const StatementMemo&) = delete;
  StatementMemo& operator=(const StatementMemo&) = delete;

  // Scopes nest; answers are kept only inside one.  leave() returns whether
  // the outermost scope ended (what was kept is then dropped).
  void enter() { ++depth_; }
  bool leave();
  bool open() const { return depth_ > 0; }

  // ---- used by the stores' cursors (keepingAnswers) ----
  // `hash` is hashKey of the key's two parts: a cursor hashes its store and
  // text (the prefix) once, and each start only the arguments after it.
  static size_t hashKey(size_t prefixHash, std::string_view arguments) {
    const size_t h = std::hash<std::string_view>{}(arguments);
    return prefixHash ^ (h + 0x9e3779b97f4a7c15ULL + (prefixHash << 6) + (prefixHash >> 2));
  }
  std::shared_ptr<const Answer> find(std::string_view key, size_t hash);
  // Whether a statement of this key hash ran before in the scope (it is now
  // marked as run).
  bool ranBefore(size_t hash);
  // Whether `more` bytes may still be kept in this scope.
  bool fits(size_t more) const { return bytes_ + more <= bound_; }
  // Which scope is open: an answer begun in one is kept only in the same.
  uint64_t scope() const { return scope_; }
  void keep(uint64_t scope, std::string key, size_t hash, std::shared_ptr<const Answer> answer);
  // A run asked ahead: its cursor, not yet stepped, is read whole when its
  // key is first looked for (and kept then if it fits and succeeded).
  void keepAsked(std::string key, size_t hash, std::unique_ptr<StoreCursor> answer);
  // How many of `wanted` runs asked ahead, their keys about `keySize`
  // bytes, the scope may still keep.
  size_t roomForAsked(size_t wanted, size_t keySize) const;
  // Whether an answer, or a run asked ahead, is kept under the key.
  bool holds(std::string_view key, size_t hash) const {
    return answers_.count(KeyView{hash, key}) > 0 || asked_.count(KeyView{hash, key}) > 0;
  }
  // Whether statements on `store` are asked ahead, and what tells which.
  bool asksAhead(const Store& store) const {
    return store.asksAhead() &&
           (askAhead_ == AskAhead::Always || (askAhead_ == AskAhead::OverNetwork && store.overNetwork()));
  }
  NodePredictor& predictor() { return predictor_; }

 private:
  // Keys carry their hash, so that a lookup does not hash the text again.
  struct KeyView {
    size_t hash;
    std::string_view text;
  };
  struct Key {
    size_t hash;
    std::string text;
  };
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const Key& k) const { return k.hash; }
    size_t operator()(const KeyView& k) const { return k.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.hash == b.hash && std::string_view(a.text) == std::string_view(b.text);
    }
  };
  // The hashes of the keys run once, in open addressing (0 marks a free
  // slot) at most half full; the table is kept from scope to scope, so that
  // a statement start allocates nothing.
  bool mark(size_t hash);
  void growMarks();

  size_t bound_;
  int depth_ = 0;
  uint64_t scope_ = 0;
  size_t bytes_ = 0;
  std::unordered_map<Key, std::shared_ptr<const Answer>, KeyHash, KeyEqual> answers_;
  std::unordered_map<Key, std::unique_ptr<StoreCursor>, KeyHash, KeyEqual> asked_;
  std::vector<size_t> marks_;  // hashes of the keys run once: a collision only keeps an answer early
  size_t markCount_ = 0;
  enum class AskAhead { Never, OverNetwork, Always } askAhead_;
  NodePredictor predictor_;
};

// `store` with its statements' answers kept in `memo` while a scope is open;
// `name` tells the store apart from others of the memo (its route target,
// or "" for the hub's own database).
std::unique_ptr<Store> keepingAnswers(std::unique_ptr<Store> store, StatementMemo& memo, std::string name);

}  // namespace hub::server
