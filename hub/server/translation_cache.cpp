// translation_cache.cpp - translations of the views' statements, kept by
// target dialect and text.
#include "hub/server/translation_cache.h"

#include <utility>

namespace hub::server {

std::shared_ptr<const dialect::Translation> TranslationCache::find(dialect::Target target, std::string_view text) {
  if (auto it = byKey_.find({target, text}); it != byKey_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->tr;
  }
  size_t tried = 0;
  for (auto e = entries_.begin(); e != entries_.end() && tried < kNodeCandidates; ++e, ++tried) {
    if (e->target != target) continue;
    std::string node;
    int nodeEnd = 0;
    if (!dialect::otherNode(text, e->text, *e->tr, &node, &nodeEnd)) continue;
    auto tr = std::make_shared<dialect::Translation>(*e->tr);
    tr->atNode = std::move(node);
    tr->atNodeEnd = nodeEnd;
    entries_.splice(entries_.begin(), entries_, e);
    return tr;
  }
  return nullptr;
}

void TranslationCache::add(dialect::Target target, std::string_view text,
                           std::shared_ptr<const dialect::Translation> tr) {
  if (text.size() > kMaxText || capacity_ == 0 || byKey_.count({target, text})) return;
  entries_.push_front({target, std::string(text), std::move(tr)});
  byKey_.emplace(Key{target, entries_.front().text}, entries_.begin());
  if (entries_.size() > capacity_) {
    byKey_.erase({entries_.back().target, entries_.back().text});
    entries_.pop_back();
  }
}

void TranslationCache::clear() {
  byKey_.clear();
  entries_.clear();
}

}  // namespace hub::server
