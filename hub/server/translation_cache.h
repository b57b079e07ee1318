// translation_cache.h - translations of the views' statements, kept by
// target dialect and text.
//
// A view sends the same statements in every query (the node directory, the
// systems of each PlexHub), so one server keeps their translations and
// parses and checks each text once.  A translation depends on nothing but
// the text, the dialect it is written for (the hub's own, or a routed
// node's) and the hub schema, which is fixed for the server's life.  At
// most `capacity` texts are kept, the one unused longest going first; texts
// longer than kMaxText (lists of resources, different every time) are not.
// A statement sent to each PlexHub in turn differs only in its node: its
// first translation serves the others.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hub/server/dialect/dialect.h"

namespace hub::server {

class TranslationCache {
 public:
  static constexpr size_t kMaxText = 2048;
  static constexpr size_t kNodeCandidates = 8;  // the most recent, tried for another node

  explicit TranslationCache(size_t capacity = 256) : capacity_(capacity) {}

  // The translation kept for `text` in `target`'s dialect, or one made from
  // a recently used statement of that dialect that differs from `text` only
  // in its AT node (dialect::otherNode); null when there is neither.
  std::shared_ptr<const dialect::Translation> find(dialect::Target target, std::string_view text);
  // Keeps `tr` as the translation of `text` for `target` (unless the text is
  // too long).
  void add(dialect::Target target, std::string_view text, std::shared_ptr<const dialect::Translation> tr);
  void clear();

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    dialect::Target target;
    std::string text;
    std::shared_ptr<const dialect::Translation> tr;
  };
  // An entry's target and a view of its text.
  struct Key {
    dialect::Target target;
    std::string_view text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string_view>()(k.text) ^ static_cast<size_t>(k.target);
    }
  };
  size_t capacity_;
  std::list<Entry> entries_;                                            // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> byKey_;  // one per entry
};

}  // namespace hub::server
