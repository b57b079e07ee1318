// node_predictor.cpp - the nodes a statement's shape went to, in order.
#include "hub/server/node_predictor.h"

#include <algorithm>

namespace hub::server {

namespace {
// Past these many, what was learned is dropped and learned again: the
// shapes and nodes of a hub are far fewer.
constexpr size_t kMaxSteps = 1 << 16;
constexpr size_t kMaxTexts = 1 << 16;
// A node is expected once it followed twice more than others did; the
// score saturates, so that a change of pattern is learned within a few runs.
constexpr int kSure = 2;
constexpr int kMaxScore = 3;
}  // namespace

void NodePredictor::sent(size_t shape, size_t text, std::string_view node) {
  if (last_.size() >= kMaxTexts) last_.clear();
  std::string& last = last_[text];
  if (!last.empty() && last != node) {
    if (next_.size() >= kMaxSteps) next_.clear();
    Next& after = next_[Step{shape, last}];
    if (after.node == node) {
      after.score = std::min(after.score + 1, kMaxScore);
    } else if (--after.score <= 0) {
      after.node.assign(node);
      after.score = 1;
    }
  }
  last.assign(node);
}

void NodePredictor::following(size_t shape, std::string_view node, size_t limit, std::vector<std::string>* out) const {
  out->clear();
  if (next_.empty()) return;
  Step at{shape, std::string(node)};
  while (out->size() < limit) {
    auto it = next_.find(at);
    if (it == next_.end() || it->second.score < kSure || it->second.node == node ||
        std::find(out->begin(), out->end(), it->second.node) != out->end())
      return;
    out->push_back(it->second.node);
    at.node = it->second.node;
  }
}

}  // namespace hub::server
