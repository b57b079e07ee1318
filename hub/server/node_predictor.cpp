// node_predictor.cpp - the nodes a statement's shape went to, in order.
#include "hub/server/node_predictor.h"

#include <algorithm>

namespace hub::server {

namespace {
// Past these many, what was learned is dropped and learned again: the
// shapes and nodes of a hub are far fewer.
constexpr size_t kMaxSteps = 1 << 16;
constexpr size_t kMaxTexts = 1 << 16;
}  // namespace

void NodePredictor::sent(size_t shape, size_t text, std::string_view node) {
  if (last_.size() >= kMaxTexts) last_.clear();
  std::string& last = last_[text];
  if (!last.empty() && last != node) {
    if (next_.size() >= kMaxSteps) next_.clear();
    std::string& after = next_[Step{shape, last}];
    if (after != node) after.assign(node);
  }
  last.assign(node);
}

void NodePredictor::following(size_t shape, std::string_view node, size_t limit, std::vector<std::string>* out) const {
  out->clear();
  if (next_.empty()) return;
  Step at{shape, std::string(node)};
  while (out->size() < limit) {
    auto it = next_.find(at);
    if (it == next_.end() || it->second == node || std::find(out->begin(), out->end(), it->second) != out->end())
      return;
    out->push_back(it->second);
    at.node = it->second;
  }
}

}  // namespace hub::server
