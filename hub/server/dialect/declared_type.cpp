// declared_type.cpp - how a column declared with an SQLite type is delivered
// to the views: the one reading of a declared type, for the hub schema, the
// check of a hub file at opening and the dialect's tests.
#include <string>
#include <string_view>

#include "dialect.h"

namespace hub::dialect {

bool columnFromDeclaredType(std::string_view name, std::string_view declaredType, ColumnInfo* out) {
  std::string t;
  for (char c : declaredType) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    t.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  ColumnInfo info;
  info.name = std::string(name);
  // INT is read as INTEGER on purpose: SQL defines INT as a synonym of
  // INTEGER, SQLite gives both the same affinity, and hub files made by hand
  // with INT columns have always been served at 4 bytes.  Other names that
  // merely contain INT (BIGINT, INT8, MEDIUMINT, ...) promise other widths
  // and stay refused.
  if (t == "INTEGER" || t == "INT") {
    info.type = ColumnType::Integer;
    info.width = 4;
  } else if (t == "SMALLINT") {
    info.type = ColumnType::SmallInt;
    info.width = 2;
  } else if (t == "TINYINT") {
    info.type = ColumnType::TinyInt;
    info.width = 1;
  } else if (t.size() > 6 && t.compare(0, 5, "CHAR(") == 0 && t.back() == ')') {
    // Widths travel in the descriptor area as 16-bit lengths.
    int n = 0;
    for (size_t i = 5; i + 1 < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9' || n > 32767) return false;
      n = n * 10 + (t[i] - '0');
    }
    if (n < 1 || n > 32767) return false;
    info.type = ColumnType::Char;
    info.width = n;
  } else {
    return false;
  }
  *out = std::move(info);
  return true;
}

}  // namespace hub::dialect
