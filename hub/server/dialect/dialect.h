// dialect.h - the SQL dialect the views speak, parsed and translated to SQLite
// or to PostgreSQL.
//
// Statements the views send look like
//   SELECT MCFSTRCT.ORIGINNODE , ... FROM RZ4.MCFSTRCT AT ("node") ORDER BY MCFSTRCT.PRBLMUSERS DESC;
// A real tokenizer and recursive-descent parser turn the text into a
// Statement; translate() checks owners, tables and columns against the hub
// schema and writes the statement of the target database with the AT node as
// a bound parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub::dialect {

// How a column is delivered to the views.
enum class ColumnType { Char, Integer, SmallInt, TinyInt };

struct ColumnInfo {
  std::string name;  // upper case
  ColumnType type;
  int width;               // bytes delivered: CHAR(n) n, INTEGER 4, SMALLINT 2, TINYINT 1
  std::string table = {};  // upper case name of the table holding it; empty when not known
  // SMALLINT, TINYINT: how the views read the column, hub/schema.sql's
  // CHECK says: signed (-32768 to 32767, -128 to 127), unsigned (0 to 65535,
  // 0 to 255), or either way (-32768 to 65535, -128 to 255) where one view
  // reads it signed and another unsigned.
  enum class Sign { Signed, Unsigned, Either } sign = Sign::Signed;
};

struct TableInfo {
  std::string owner;  // "Q9SRV" or "RZ4"
  std::string name;   // upper case
  std::vector<ColumnInfo> columns;
  bool agentTable;  // carries AT_NODE
};

// What translate() needs to know of the hub schema.
class Schema {
 public:
  virtual ~Schema() = default;
  // The table of that owner and name, or null.
  virtual const TableInfo* find(std::string_view owner, std::string_view table) const = 0;
};

enum class ErrorKind {
  None,
  Syntax,
  UnknownTable,
  UnknownColumn,
  Unsupported,  // well formed, but the target cannot give the same answer: refused, never approximated
};

// The database a translation is written for.
enum class Target { SQLite, PostgreSQL };

// In a PostgreSQL hub every table ends with this column: the order in which
// the rows were inserted, which SQLite keeps as the rowid.  Tables and
// columns there have the hub schema's names in lower case.
inline constexpr const char* kInsertionOrderColumn = "hub_order";

// The type every parameter of a PostgreSQL translation is prepared with
// when it has bound values: the AT node ($1, unused and bound as NULL
// without AT, where nothing would give it a type), the literals and the
// lists' arrays ($2, ...).  The text casts each where a literal was cast,
// so that it compares as the literal did.
inline constexpr const char* kPostgresParameterType = "text";

struct Error {
  ErrorKind kind = ErrorKind::None;
  int offset = 0;       // byte offset in the text where it was found
  std::string message;  // "syntax error at offset 12: expected FROM"
  explicit operator bool() const { return kind != ErrorKind::None; }
};

// A request option SYSTEM.PARMA("NAME", "VALUE", n): recorded on the request,
// true in the WHERE clause.
struct RequestOption {
  std::string name;
  std::string value;
  int64_t number = 0;
};

// A literal of the statement that the target's text names as a parameter.
struct BoundValue {
  bool isText = true;
  std::string text;    // isText
  int64_t number = 0;  // otherwise
  int offset = -1;     // where the literal lies in the statement's text (its opening quote)
  // PostgreSQL: the parameter ($n) the value is bound as, or with `element`
  // the array parameter it is the next element of (a list of resources).
  // SQLite's values are ?2, ?3, ... in order.
  int parameter = 0;
  bool element = false;
};

struct Translation {
  std::string sql;  // the target's SELECT; ?1 (SQLite) or $1 (PostgreSQL) is the AT node when hasAt
  bool hasAt = false;
  std::vector<BoundValue> bound;       // ?2, ?3, ... in order (SQLite), or each as its `parameter` says
  std::string atNode;                  // the node between the quotes, "" read as ", trailing blanks removed
  int atNodeBegin = 0, atNodeEnd = 0;  // where the node's literal lies in the text, quotes included
  std::vector<ColumnInfo> columns;     // select list, in order, as delivered
  std::vector<RequestOption> options;
};

// Parse and translate one statement.  On failure returns an Error whose kind
// says what was wrong; `out` is then unspecified.
Error translate(std::string_view text, const Schema& schema, Translation* out, Target target = Target::SQLite);

// Whether `text` is `from`, a statement translated to `tr`, with another
// node in its AT clause: its translation is then `tr` with the node it
// returns in `node` (and that literal's place).  The views send one
// statement per PlexHub that differs only there; this spares translating
// each.
bool otherNode(std::string_view text, std::string_view from, const Translation& tr, std::string* node, int* nodeEnd);

// The statement's text with each single-quoted literal replaced by one
// marker byte (0x01), and those literals' values and offsets, in order:
// texts of one shape differ in those literals alone.  False for a text with
// an unterminated literal or one holding the marker.  Double-quoted literals
// (the AT node, request options) stay in the shape.
bool literalShape(std::string_view text, std::string* shape, std::vector<std::string>* literals,
                  std::vector<int>* offsets);

// The single-quoted literals a comparison takes, those of a list of
// resources (see rowValueIn in translate.cpp) included, are parameters, so
// that statements of one shape share one text and with it one prepared
// statement; bindTranslation (hub/server/dialect/bind.h) binds them with the
// node on SQLite, the PostgreSQL store binds them itself.  On PostgreSQL a
// list's values are arrays, one per column, so that lists of any length
// share a text.  A LIKE pattern stays in the text: it is rewritten for the
// target.
//
// How translate() treats AT: with AT ("X") every agent table of FROM is
// restricted to the rows whose AT_NODE is ?1, and ?1 occurs in `sql` even
// when FROM holds only hub tables (which have no AT_NODE), so ?1 is to be
// bound whenever hasAt is set.  Without AT nothing is restricted: an agent
// table then yields the rows of every node.

// The ColumnInfo for a column declared with the hub schema's SQLite type
// "CHAR(n)" (n from 1 to 32767), "INTEGER" (or its synonym "INT"),
// "SMALLINT" or "TINYINT", case and blanks ignored; false for any other
// declared type.  For Schema implementations; `table` is left empty.
bool columnFromDeclaredType(std::string_view name, std::string_view declaredType, ColumnInfo* out);

}  // namespace hub::dialect
