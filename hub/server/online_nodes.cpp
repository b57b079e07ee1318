// online_nodes.cpp - the names of the online nodes.
#include "hub/server/online_nodes.h"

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
  names_ = std::move(names);
  // A power-of-two table at most half full; a slot whose view has no data is
  // free (an empty name still points into the buffer).
  size_t size = 2;
  while (size < 2 * spans.size()) size *= 2;
  slots_.assign(size, std::string_view());
  for (const auto& [at, n] : spans) {
    const std::string_view name(names_.data() + at, n);
    size_t i = std::hash<std::string_view>{}(name) & (size - 1);
    while (slots_[i].data() && slots_[i] != name) i = (i + 1) & (size - 1);
    slots_[i] = name;
  }
  return true;
}

bool OnlineNodes::contains(std::string_view node) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = std::hash<std::string_view>{}(node)&mask; slots_[i].data(); i = (i + 1) & mask)
    if (slots_[i] == node) return true;
  return false;
}

void OnlineNodes::clear() {
  readAt_.reset();
  std::string().swap(names_);
  std::vector<std::string_view>().swap(slots_);
}

}  // namespace hub::server
