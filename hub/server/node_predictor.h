// node_predictor.h - which nodes the views are about to send a statement
// at, from the nodes they sent statements of its shape at before.
//
// The merge view sends one text at each PlexHub of a resource's enqplex,
// and a resource's phase-II text at several of its systems, one after
// another; the next resource's texts differ only in their bound values and
// go to the same nodes in the same order.  The predictor learns, for a
// shape (the store and the text, its literals bound), which node followed
// which: a text sent at X then at Y makes Y the node expected after X, once
// it has followed X more often than not (a resource's phase-II systems
// change from resource to resource, and a run asked in vain costs the
// server as much as one asked by the views).  It is a hint only (what it expects is asked ahead, never answered
// unasked), kept from statement to statement and bounded in entries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hub::server {

class NodePredictor {
 public:
  // The text of shape `shape` and of `text` (hashes: a text tells its runs
  // apart from those of other texts of its shape) was sent at `node`.
  void sent(size_t shape, size_t text, std::string_view node);
  // The nodes expected after `node` for `shape`, in order, at most `limit`
  // and none twice nor `node` itself, into `out`.
  void following(size_t shape, std::string_view node, size_t limit, std::vector<std::string>* out) const;
  // The user statement ended: the texts' last nodes are forgotten (the
  // next statement's views start afresh), what was learned is kept.
  void endStatement() { last_.clear(); }

 private:
  struct Step {
    size_t shape;
    std::string node;
    bool operator==(const Step&) const = default;
  };
  struct StepHash {
    size_t operator()(const Step& s) const {
      return s.shape ^ (std::hash<std::string>{}(s.node) * 0x9e3779b97f4a7c15u);
    }
  };
  // The node seen after a shape's node, and how sure that is: up by one
  // each time it follows again, down by one each time another does (which
  // takes its place at zero).
  struct Next {
    std::string node;
    int score = 0;
  };
  std::unordered_map<Step, Next, StepHash> next_;
  std::unordered_map<size_t, std::string> last_;  // the node a text was last sent at, this statement
};

}  // namespace hub::server
