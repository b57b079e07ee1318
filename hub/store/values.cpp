// values.cpp - which values a hub column carries to the views (values.h).
#include "hub/store/values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hub::server {
namespace {

using dialect::ColumnType;

// Longest part of a text or blob shown in a message.
constexpr size_t kShownBytes = 40;

std::string typeName(const dialect::ColumnInfo& col) {
  switch (col.type) {
    case ColumnType::Char:
      return "CHAR(" + std::to_string(col.width) + ")";
    case ColumnType::Integer:
      return "INTEGER";
    case ColumnType::SmallInt:
      return "SMALLINT";
    case ColumnType::TinyInt:
      return "TINYINT";
  }
  return "?";
}

// What a value is, for "<kind> in a SMALLINT column".
const char* kindOf(ValueType type) {
  switch (type) {
    case ValueType::Integer:
      return "an integer";
    case ValueType::Real:
      return "a real number";
    case ValueType::Text:
      return "text";
    case ValueType::Blob:
      return "a blob";
    case ValueType::Null:
      break;
  }
  return "NULL";
}

// SQLite's fundamental type codes as the store layer's.
ValueType typeOfSqlite(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return ValueType::Integer;
    case SQLITE_FLOAT:
      return ValueType::Real;
    case SQLITE_TEXT:
      return ValueType::Text;
    case SQLITE_BLOB:
      return ValueType::Blob;
  }
  return ValueType::Null;
}

std::string article(const std::string& type) { return type == "INTEGER" ? "an " : "a "; }

// At most kShownBytes of `text`, not cutting a UTF-8 character; whether it
// was cut.
std::string_view shownPart(std::string_view text, bool* cut) {
  *cut = text.size() > kShownBytes;
  if (!*cut) return text;
  size_t n = kShownBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The value as an SQL literal: 'text' (control characters as '?'), X'0A1B',
// numbers as SQLite writes them; long texts and blobs cut, with "...".
std::string shown(const HubValue& v) {
  switch (v.type) {
    case ValueType::Null:
      return "NULL";
    case ValueType::Integer:
      return std::to_string(v.integer);
    case ValueType::Real: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.real);
      std::string s = buf;
      if (std::isfinite(v.real) && s.find_first_of(".e") == std::string::npos) s += ".0";
      return s;
    }
    case ValueType::Text: {
      bool cut = false;
      std::string s = "'";
      for (char c : shownPart(v.bytes, &cut)) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
        s += c;
        if (c == '\'') s += '\'';
      }
      return s + (cut ? "'..." : "'");
    }
    case ValueType::Blob: {
      static const char digits[] = "0123456789ABCDEF";
      // Two digits a byte: half as many bytes as of a text.
      size_t n = std::min(v.bytes.size(), kShownBytes / 2);
      std::string s = "X'";
      for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(v.bytes[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
      }
      return s + (v.bytes.size() > n ? "'..." : "'");
    }
  }
  return {};  // every type is handled above
}

}  // namespace

void integerRange(const dialect::ColumnInfo& col, int64_t* lo, int64_t* hi) {
  using Sign = dialect::ColumnInfo::Sign;
  if (col.type != ColumnType::TinyInt && col.type != ColumnType::SmallInt) {
    *lo = INT32_MIN, *hi = INT32_MAX;
    return;
  }
  const bool byte = col.type == ColumnType::TinyInt;
  *lo = col.sign == Sign::Unsigned ? 0 : byte ? INT8_MIN : INT16_MIN;
  *hi = col.sign == Sign::Signed ? (byte ? INT8_MAX : INT16_MAX) : byte ? UINT8_MAX : UINT16_MAX;
}

HubValue valueOf(sqlite3_value* v) {
  HubValue out;
  out.type = typeOfSqlite(sqlite3_value_type(v));
  switch (out.type) {
    case ValueType::Null:
      break;
    case ValueType::Integer:
      out.integer = sqlite3_value_int64(v);
      break;
    case ValueType::Real:
      out.real = sqlite3_value_double(v);
      break;
    case ValueType::Text: {
      const unsigned char* t = sqlite3_value_text(v);
      out.bytes = std::string_view(reinterpret_cast<const char*>(t), t ? sqlite3_value_bytes(v) : 0);
      break;
    }
    case ValueType::Blob: {
      const void* b = sqlite3_value_blob(v);
      out.bytes = std::string_view(static_cast<const char*>(b), b ? sqlite3_value_bytes(v) : 0);
      break;
    }
  }
  return out;
}

HubValue columnValue(sqlite3_stmt* s, int column) {
  HubValue out;
  out.type = typeOfSqlite(sqlite3_column_type(s, column));
  switch (out.type) {
    case ValueType::Null:
      break;
    case ValueType::Integer:
      out.integer = sqlite3_column_int64(s, column);
      break;
    case ValueType::Real:
      out.real = sqlite3_column_double(s, column);
      break;
    case ValueType::Text: {
      const unsigned char* t = sqlite3_column_text(s, column);
      out.bytes = std::string_view(reinterpret_cast<const char*>(t), t ? sqlite3_column_bytes(s, column) : 0);
      break;
    }
    case ValueType::Blob: {
      const void* b = sqlite3_column_blob(s, column);
      out.bytes = std::string_view(static_cast<const char*>(b), b ? sqlite3_column_bytes(s, column) : 0);
      break;
    }
  }
  return out;
}

HubValue columnValueUtf8(sqlite3_stmt* s, int column) {
  // One column access; what the value calls return stays valid as long as
  // the column's would (until the next step or reset).
  sqlite3_value* v = sqlite3_column_value(s, column);
  HubValue out;
  out.type = typeOfSqlite(sqlite3_value_type(v));
  if (out.type == ValueType::Integer) {
    out.integer = sqlite3_value_int64(v);
  } else if (out.type == ValueType::Real) {
    out.real = sqlite3_value_double(v);
  } else if (out.type == ValueType::Text || out.type == ValueType::Blob) {
    const void* b = sqlite3_value_blob(v);
    out.bytes = std::string_view(static_cast<const char*>(b), b ? sqlite3_value_bytes(v) : 0);
  }
  return out;
}

HubValue textValue(std::string_view text) {
  HubValue out;
  out.type = ValueType::Text;
  out.bytes = text;
  return out;
}

std::string refusalOf(const dialect::ColumnInfo& col, const HubValue& v) {
  // Every value of every fetched row comes here: nothing is allocated for
  // one that fits.
  if (v.type == ValueType::Null) return {};
  if (col.type == ColumnType::Char) {
    if (v.type != ValueType::Text) return std::string(kindOf(v.type)) + " in a " + typeName(col) + " column";
    // Trailing blanks are no part of the value: only a longer one is trimmed.
    const size_t width = static_cast<size_t>(col.width);
    const size_t n = v.bytes.size() <= width ? v.bytes.size() : withoutTrailingBlanks(v.bytes).size();
    if (n > width) return std::to_string(n) + " bytes, more than " + typeName(col) + " holds";
    // A name cut at its NUL by every C string on the way could never be asked for.
    if (v.bytes.find('\0') != std::string_view::npos) return "a NUL byte in a " + typeName(col) + " column";
    return {};
  }
  int64_t lo = 0, hi = 0;
  integerRange(col, &lo, &hi);
  if (v.type == ValueType::Integer && v.integer >= lo && v.integer <= hi) return {};
  const std::string type = typeName(col);
  if (v.type != ValueType::Integer) return std::string(kindOf(v.type)) + " in " + article(type) + type + " column";
  return "outside the range of " + article(type) + type + " column, " + std::to_string(lo) + " to " +
         std::to_string(hi);
}

std::string refusedValueMessage(const dialect::ColumnInfo& col, const HubValue* node, const HubValue& v,
                                const std::string& reason) {
  std::string s = col.table.empty() ? col.name : col.table + "." + col.name;
  if (node) {
    HubValue trimmed = *node;
    if (trimmed.type == ValueType::Text) trimmed.bytes = withoutTrailingBlanks(trimmed.bytes);
    s += " at node " + shown(trimmed);
  }
  return s + " cannot carry " + shown(v) + ": " + reason;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

}  // namespace hub::server
