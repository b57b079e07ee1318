// bind.cpp - a translation's parameters bound to its prepared statement.
#include "bind.h"

namespace hub::dialect {

int bindTranslation(sqlite3_stmt* stmt, const Translation& tr) {
  if (tr.hasAt) {
    if (int rc = sqlite3_bind_text(stmt, 1, tr.atNode.data(), static_cast<int>(tr.atNode.size()), SQLITE_TRANSIENT))
      return rc;
  }
  for (size_t i = 0; i < tr.bound.size(); ++i) {
    const BoundValue& v = tr.bound[i];
    const int at = static_cast<int>(i) + 2;
    int rc = v.isText ? sqlite3_bind_text(stmt, at, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_int64(stmt, at, v.number);
    if (rc) return rc;
  }
  return SQLITE_OK;
}

}  // namespace hub::dialect
