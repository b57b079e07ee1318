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
// first translation serves the others.  Statements that differ only in
// their single-quoted literals (a detail query's resource, phase II's lists
// of resources, of any length of text) share a translation kept by their
// shape (dialect::literalShape) when each such literal is a bound value of
// it: they get a copy with their own values bound.  Whatever is shared is
// shared within one dialect only.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hub/server/dialect/dialect.h"

namespace hub::server {

class TranslationCache {
 public:
  static constexpr size_t kMaxText = 2048;
  static constexpr size_t kNodeCandidates = 8;  // the most recent, tried for another node

  explicit TranslationCache(size_t capacity = 256) : capacity_(capacity) {}

  // The translation kept for `text` in `target`'s dialect, or the one of a
  // recently used statement of that dialect that differs from `text` only in
  // its AT node (dialect::otherNode), shared as it is, or a copy of the one
  // kept for its shape in that dialect with the values of its own literals;
  // null when there is none.  `node` is the AT node of `text` (trailing
  // blanks removed).
  std::shared_ptr<const dialect::Translation> find(dialect::Target target, std::string_view text, std::string* node);
  // Keeps `tr` as the translation of `text` for `target` (unless the text is
  // too long), and of its shape when every single-quoted literal of it is
  // bound.
  void add(dialect::Target target, std::string_view text, std::shared_ptr<const dialect::Translation> tr);
  void clear();

  size_t size() const { return entries_.size(); }
  size_t shapes() const { return shapes_.size(); }

 private:
  struct Entry {
    dialect::Target target;
    std::string text;
    std::shared_ptr<const dialect::Translation> tr;
  };
  struct Shape {
    dialect::Target target;
    std::string shape;
    std::shared_ptr<const dialect::Translation> tr;
    std::vector<int> literalOf;  // per bound value: the literal it takes, or -1 (kept as it is)
  };
  // A target and a view of an entry's text or a shape's.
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
  void addShape(dialect::Target target, std::string_view text, const std::shared_ptr<const dialect::Translation>& tr);

  size_t capacity_;
  std::list<Entry> entries_;                                              // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> byKey_;    // one per entry
  std::list<Shape> shapes_;                                               // most recently used first
  std::unordered_map<Key, std::list<Shape>::iterator, KeyHash> byShape_;  // one per shape
};

}  // namespace hub::server
