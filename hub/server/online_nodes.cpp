// online_nodes.cpp - the names of the online nodes.
#include "hub/server/online_nodes.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "hub/host.h"
#include "hub/store/store.h"

namespace hub::server {

bool OnlineNodes::refresh(Store& store, std::string* error) {
  const std::optional<std::array<uint64_t, 2>> now = store.dataVersion();
  if (now && readAt_ == now) return true;
  readAt_.reset();
  if (!read(store, error)) return false;
  readAt_ = now;
  return true;
}

bool OnlineNodes::read(Store& store, std::string* error) {
  // The same text for both stores: PostgreSQL folds the names to the lower
  // case its tables have.
  std::unique_ptr<StoreCursor> s =
      store.cursor("SELECT NODE, THRUNODE FROM INODESTS WHERE Q9ONLINE = 'Y'", error, true);
  if (!s || s->start(nullptr, error) != HOST_OK) return false;
  // Names compare as CHAR does: trailing blanks are no part of them.  One
  // buffer holds them all, so that 10,000 PlexHubs are not 20,000 strings.
  std::string names;
  std::vector<std::pair<size_t, size_t>> spans;  // offset and length in `names`
  auto add = [&](std::string_view t) {
    t = withoutTrailingBlanks(t);
    spans.emplace_back(names.size(), t.size());
    names.append(t);
  };
  StoreCursor::Step step;
  while ((step = s->step(error)) == StoreCursor::Step::Row)
    for (int i = 0; i < 2; ++i) {
      HubValue v = s->column(i);
      if (v.type == ValueType::Integer)
        add(std::to_string(v.integer));
      else if (v.type != ValueType::Null)
        add(v.bytes);
    }
  if (step == StoreCursor::Step::Failed) return false;
  if (names.size() > UINT32_MAX || spans.size() >= UINT32_MAX) {
    *error = "the node directory has too many online names";
    return false;
  }
  names_ = std::move(names);
  entries_.clear();
  entries_.reserve(spans.size());
  for (const auto& [at, n] : spans)
    entries_.push_back({std::hash<std::string_view>{}(std::string_view(names_.data() + at, n)),
                        static_cast<uint32_t>(at), static_cast<uint32_t>(n)});
  lastHit_ = 0;
  // A power-of-two table at most half full; a name given twice keeps its
  // first entry.
  size_t size = 2;
  while (size < 2 * entries_.size()) size *= 2;
  slots_.assign(size, 0);
  for (size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    const std::string_view name(names_.data() + entry.at, entry.size);
    size_t i = entry.hash & (size - 1);
    while (slots_[i] != 0 && !matches(entries_[slots_[i] - 1], entry.hash, name)) i = (i + 1) & (size - 1);
    if (slots_[i] == 0) slots_[i] = static_cast<uint32_t>(e + 1);
  }
  return true;
}

bool OnlineNodes::contains(std::string_view node) const {
  // The entries just after the last one found are compared by name alone:
  // the name is hashed only when neither is it.
  for (size_t e = lastHit_ + 1; e < entries_.size() && e <= lastHit_ + 2; ++e)
    if (entries_[e].size == node.size() && std::memcmp(names_.data() + entries_[e].at, node.data(), node.size()) == 0) {
      lastHit_ = e;
      return true;
    }
  const size_t h = std::hash<std::string_view>{}(node);
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask; slots_[i] != 0; i = (i + 1) & mask)
    if (matches(entries_[slots_[i] - 1], h, node)) {
      lastHit_ = slots_[i] - 1;
      return true;
    }
  return false;
}

}  // namespace hub::server
