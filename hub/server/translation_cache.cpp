// translation_cache.cpp - translations of the views' statements, kept by
// target dialect and text.
#include "hub/server/translation_cache.h"

#include <utility>

namespace hub::server {

// Answers a statement from the cheapest match to the dearest: the latest entry for another node,
// the exact text, a few recent entries for another node, and last a kept shape filled with the
// statement's own literals. After null, the caller is expected to translate and call add, which
// files the result by shape and by text. Each list owns its strings and the maps' keys are views
// into them, so an entry must be in its list before it is mapped and unmapped before it is
// dropped. A hit moves its entry to the front, and the back is evicted.
std::shared_ptr<const dialect::Translation> TranslationCache::find(dialect::Target target, std::string_view text,
                                                                   std::string* node) {
  // A view sends one statement to each PlexHub in turn: the one used last is
  // tried for another node first, before the text is hashed.
  if (!entries_.empty()) {
    const Entry& last = entries_.front();
    int nodeEnd = 0;
    if (last.target == target && dialect::otherNode(text, last.text, *last.tr, node, &nodeEnd)) return last.tr;
  }
  if (auto it = byKey_.find({target, text}); it != byKey_.end()) {
    // Splicing relinks the list node without moving it, so the map's iterator and text view stay
    // valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    *node = it->second->tr->atNode;
    return it->second->tr;
  }
  size_t tried = 0;
  // Entries of other dialects count towards the limit too, which bounds the walk whatever the mix.
  for (auto e = entries_.begin(); e != entries_.end() && tried < kNodeCandidates; ++e, ++tried) {
    if (e->target != target) continue;
    int nodeEnd = 0;
    if (!dialect::otherNode(text, e->text, *e->tr, node, &nodeEnd)) continue;
    entries_.splice(entries_.begin(), entries_, e);
    return e->tr;
  }
  if (shapes_.empty()) return nullptr;
  std::string shape;
  std::vector<std::string> literals;
  std::vector<int> offsets;
  if (!dialect::literalShape(text, &shape, &literals, &offsets)) return nullptr;
  auto it = byShape_.find({target, shape});
  if (it == byShape_.end()) return nullptr;
  const Shape& kept = *it->second;
  // The kept translation is shared and const, so the new values go into a copy.
  auto tr = std::make_shared<dialect::Translation>(*kept.tr);
  // With literalOf {1, -1, 0}, value 0 takes literal 1, value 1 stays as kept and value 2 takes
  // literal 0. No literal is taken twice, so moving it out is sound.
  for (size_t i = 0; i < tr->bound.size(); ++i) {
    const int k = kept.literalOf[i];
    if (k < 0) continue;
    tr->bound[i].text = std::move(literals[static_cast<size_t>(k)]);
    tr->bound[i].offset = offsets[static_cast<size_t>(k)];
  }
  *node = tr->atNode;
  shapes_.splice(shapes_.begin(), shapes_, it->second);
  return tr;
}

void TranslationCache::addShape(dialect::Target target, std::string_view text,
                                const std::shared_ptr<const dialect::Translation>& tr) {
  Shape s;
  s.target = target;
  std::vector<std::string> literals;
  std::vector<int> offsets;
  if (!dialect::literalShape(text, &s.shape, &literals, &offsets) || literals.empty() ||
      byShape_.count({target, s.shape}))
    return;
  // Every literal must be a bound value, once: then texts of this shape
  // differ in bound values alone.
  std::vector<bool> taken(offsets.size());
  s.literalOf.assign(tr->bound.size(), -1);
  size_t found = 0;
  for (size_t i = 0; i < tr->bound.size(); ++i) {
    const dialect::BoundValue& b = tr->bound[i];
    if (!b.isText) continue;
    // Offset and text must both agree, and `taken` stops two bound values from claiming one
    // literal.
    for (size_t k = 0; k < offsets.size(); ++k)
      if (offsets[k] == b.offset && !taken[k] && literals[k] == b.text) {
        s.literalOf[i] = static_cast<int>(k);
        taken[k] = true;
        ++found;
        break;
      }
  }
  // With two literals and one bound, found is 1 and the shape is dropped: the unbound literal may
  // differ in the next text, yet the translation would be reused.
  if (found != literals.size()) return;
  s.tr = tr;
  shapes_.push_front(std::move(s));
  byShape_.emplace(Key{target, shapes_.front().shape}, shapes_.begin());
  if (shapes_.size() > capacity_) {
    // Erasing hashes and compares the text the key views, so it comes before pop_back frees it.
    byShape_.erase({shapes_.back().target, shapes_.back().shape});
    shapes_.pop_back();
  }
}

void TranslationCache::add(dialect::Target target, std::string_view text,
                           std::shared_ptr<const dialect::Translation> tr) {
  if (capacity_ == 0) return;
  // Comes before the length check, so that a text over kMaxText can still be served by its shape,
  // and before `tr` is moved away.
  addShape(target, text, tr);
  if (text.size() > kMaxText || byKey_.count({target, text})) return;
  entries_.push_front({target, std::string(text), std::move(tr)});
  byKey_.emplace(Key{target, entries_.front().text}, entries_.begin());
  if (entries_.size() > capacity_) {
    byKey_.erase({entries_.back().target, entries_.back().text});
    entries_.pop_back();
  }
}

void TranslationCache::clear() {
  // Each map is emptied before the list whose strings its keys view.
  byKey_.clear();
  entries_.clear();
  byShape_.clear();
  shapes_.clear();
}

}  // namespace hub::server
