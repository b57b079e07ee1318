// values.h - which values a hub column carries to the views, and the message
// for one it cannot carry.
//
// A column hands the views a field of its declared width, so a value must fit
// that field as the views read it:
//   CHAR(n)   text of at most n bytes once trailing blanks are dropped (the
//             server pads to n; SQL CHAR drops trailing blanks too), without
//             a NUL byte
//   TINYINT   an integer from -128 to 127, or 0 to 255 for a column the
//             views read unsigned, or -128 to 255 for one read either way
//             (ColumnInfo::sign)
//   SMALLINT  likewise -32768 to 32767, 0 to 65535, or -32768 to 65535
//   INTEGER   an integer in the signed 32-bit range
// One range a column, the views' reading: a value of the other reading would
// reach them changed (200 as -56).  NULL is carried by every column (as its
// null indicator).  hub/schema.sql states the same rules as CHECK constraints.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "hub/server/dialect/dialect.h"

namespace hub::server {

// What a row value holds, in the store layer's own terms: every store
// (SQLite, PostgreSQL) maps its types onto these.
enum class ValueType : unsigned char { Null, Integer, Real, Text, Blob };

// One value of a row, whichever store it came from.  `bytes` refers to the
// store's memory and is valid until the row or value it came from changes.
struct HubValue {
  ValueType type = ValueType::Null;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;  // text or blob
};

// A CHAR value as CHAR compares it: without its trailing blanks.
std::string_view withoutTrailingBlanks(std::string_view text);

HubValue valueOf(sqlite3_value* v);
HubValue columnValue(sqlite3_stmt* s, int column);
// The same, for a statement of a UTF-8 database: a text's bytes are taken as
// stored, not copied into a NUL-terminated buffer first (which is most of
// what reading a short text costs).
HubValue columnValueUtf8(sqlite3_stmt* s, int column);
HubValue textValue(std::string_view text);

// The integers a column of `col`'s type and sign carries.
inline void integerRange(const dialect::ColumnInfo& col, int64_t* lo, int64_t* hi) {
  using Sign = dialect::ColumnInfo::Sign;
  using dialect::ColumnType;
  if (col.type != ColumnType::TinyInt && col.type != ColumnType::SmallInt) {
    *lo = INT32_MIN, *hi = INT32_MAX;
    return;
  }
  const bool byte = col.type == ColumnType::TinyInt;
  *lo = col.sign == Sign::Unsigned ? 0 : byte ? INT8_MIN : INT16_MIN;
  *hi = col.sign == Sign::Signed ? (byte ? INT8_MAX : INT16_MAX) : byte ? UINT8_MAX : UINT16_MAX;
}

// Whether a column of `col`'s type carries `v` (the rules above).  Inline:
// every value of every fetched row is asked, and almost every one fits.
inline bool carries(const dialect::ColumnInfo& col, const HubValue& v) {
  if (v.type == ValueType::Null) return true;
  if (col.type == dialect::ColumnType::Char) {
    if (v.type != ValueType::Text) return false;
    // Trailing blanks are no part of the value: only a longer one is trimmed.
    const size_t width = static_cast<size_t>(col.width);
    if (v.bytes.size() > width && withoutTrailingBlanks(v.bytes).size() > width) return false;
    // A name cut at its NUL by every C string on the way could never be asked for.
    return v.bytes.empty() || !std::memchr(v.bytes.data(), 0, v.bytes.size());
  }
  if (v.type != ValueType::Integer) return false;
  int64_t lo = 0, hi = 0;
  integerRange(col, &lo, &hi);
  return v.integer >= lo && v.integer <= hi;
}

// Why a column of `col`'s type cannot carry `v`, e.g. "text in an INTEGER
// column"; empty when it can.
std::string refusalOf(const dialect::ColumnInfo& col, const HubValue& v);

// "MCFSTRCT.PRBLMUSERS at node 'PLEXA:GATEWAY' cannot carry 'abc': text in
// an INTEGER column".  `node` is the row's AT_NODE (NODE for INODESTS), or
// null when it is not known; `reason` is refusalOf's.
std::string refusedValueMessage(const dialect::ColumnInfo& col, const HubValue* node, const HubValue& v,
                                const std::string& reason);

}  // namespace hub::server
