// translation_cache.cpp - translations of the views' statements, kept by text.
#include "hub/server/translation_cache.h"

#include <utility>

namespace hub::server {

std::shared_ptr<const dialect::Translation> TranslationCache::find(std::string_view text) {
  auto it = byText_.find(text);
  if (it == byText_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->tr;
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
