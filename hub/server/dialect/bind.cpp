// bind.cpp - a translation's parameters bound to its prepared SQLite statement.
#include "bind.h"

namespace hub::dialect {

int bindParameters(sqlite3_stmt* stmt, const std::string* atNode, const std::vector<BoundValue>* bound, bool copy) {
  const sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
  if (atNode) {
    if (int rc = sqlite3_bind_text(stmt, 1, atNode->data(), static_cast<int>(atNode->size()), keep)) return rc;
  }
  if (!bound) return SQLITE_OK;
  for (size_t i = 0; i < bound->size(); ++i) {
    const BoundValue& v = (*bound)[i];
    // ?1 stays reserved for the AT node even when none is given, so bound[0] goes to ?2 and
    // bound[1] to ?3; SQLite reads an unbound ?1 as NULL.
    const int at = static_cast<int>(i) + 2;
    int rc = v.isText ? sqlite3_bind_text(stmt, at, v.text.data(), static_cast<int>(v.text.size()), keep)
                      : sqlite3_bind_int64(stmt, at, v.number);
    if (rc) return rc;
  }
  return SQLITE_OK;
}

// `copy` keeps its default of true, so SQLite takes its own copies of the texts and `tr` may be
// changed or destroyed before the statement runs.
int bindTranslation(sqlite3_stmt* stmt, const Translation& tr) {
  return bindParameters(stmt, tr.hasAt ? &tr.atNode : nullptr, &tr.bound);
}

}  // namespace hub::dialect
