// pg_prepared.cpp - the statements a session keeps prepared (pg_prepared.h).
#include "hub/store/pg_prepared.h"

#include <algorithm>
#include <utility>

namespace hub::server::pg {

const std::string* PreparedSet::use(const std::string& sql) {
  auto it = byText_.find(sql);
  if (it == byText_.end()) return nullptr;
  // The front of `order_` is the latest used. Splicing moves the node without copying it, so the
  // iterators in `byText_` stay valid.
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->name;
}

std::vector<std::string> PreparedSet::makeRoom(size_t limit) {
  std::vector<std::string> names;
  // Stops one below the limit, leaving a place for the next add: with limit 3 and 3 entheld, one
  // goes. A limit of 0 counts as 1.
  while (!order_.empty() && order_.size() >= std::max<size_t>(limit, 1)) {
    names.push_back(std::move(order_.back().name));
    // The index entry goes first, since its key is read from the node about to be popped.
    byText_.erase(order_.back().sql);
    order_.pop_back();
  }
  return names;
}

void PreparedSet::add(const std::string& sql, std::string name) {
  order_.push_front({sql, std::move(name)});
  byText_[order_.front().sql] = order_.begin();
}

void PreparedSet::clear() {
  byText_.clear();
  order_.clear();
}

}  // namespace hub::server::pg
