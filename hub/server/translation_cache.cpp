// translation_cache.cpp - translations of the views' statements, kept by text.
#include "hub/server/translation_cache.h"

#include <utility>

namespace hub::server {

std::shared_ptr<const dialect::Translation> TranslationCache::find(std::string_view text, std::string* node) {
  if (auto it = byText_.find(text); it != byText_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    *node = it->second->tr->atNode;
    return it->second->tr;
  }
  size_t tried = 0;
  for (auto e = entries_.begin(); e != entries_.end() && tried < kNodeCandidates; ++e, ++tried) {
    int nodeEnd = 0;
    if (!dialect::otherNode(text, e->text, *e->tr, node, &nodeEnd)) continue;
    entries_.splice(entries_.begin(), entries_, e);
    return e->tr;
  }
  return nullptr;
}

void TranslationCache::add(std::string_view text, std::shared_ptr<const dialect::Translation> tr) {
  if (text.size() > kMaxText || capacity_ == 0 || byText_.count(text)) return;
  entries_.push_front({std::string(text), std::move(tr)});
  byText_.emplace(entries_.front().text, entries_.begin());
  if (entries_.size() > capacity_) {
    byText_.erase(entries_.back().text);
    entries_.pop_back();
  }
}

void TranslationCache::clear() {
  byText_.clear();
  entries_.clear();
}

}  // namespace hub::server
