// hubdb.cpp - hub loading, the schema check and the dialect's view of the hub.
#include "hub/store/hubdb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "hub/store/schema_text.h"

namespace hub::server {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

Stmt prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(s);
}

std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The next top-level piece of a column list: up to a ',' or ')' outside
// parentheses and quotes.  REQUIRES: `p` inside the list.
const char* pieceEnd(const char* p) {
  int depth = 0;
  // Straight to the next character that matters: most of a definition is
  // its CHECK's plain words.
  for (; *(p += std::strcspn(p, "'\"(),")); ++p) {
    if (*p == '\'' || *p == '"') {
      const char* close = std::strchr(p + 1, *p);
      if (!close) return p + std::strlen(p);
      p = close;
    } else if (*p == '(') {
      ++depth;
    } else if (*p == ')') {
      if (depth-- == 0) return p;
    } else if (*p == ',' && depth == 0) {
      return p;
    }
  }
  return p;
}

// Whether a column declared `declared` is delivered as the views read one
// declared `wanted`: characters as characters (of any width; the views copy
// at most their field's), an integer at the same width.
bool deliveredAlike(const std::string& declared, const std::string& wanted) {
  dialect::ColumnInfo have, want;
  if (!dialect::columnFromDeclaredType("", declared, &have) || !dialect::columnFromDeclaredType("", wanted, &want))
    return false;
  if (have.type != want.type) return false;
  return have.type == dialect::ColumnType::Char || have.width == want.width;
}

// How the views read an integer column whose definition ends `rest`
// ("CHECK (... AND X BETWEEN LO AND HI)"): from 0 unsigned, past the signed
// maximum of its width either way, else signed.
dialect::ColumnInfo::Sign signOfRange(std::string_view rest) {
  using Sign = dialect::ColumnInfo::Sign;
  size_t at = rest.rfind(" BETWEEN ");
  if (at == std::string_view::npos) return Sign::Signed;
  const char* p = rest.data() + at + 9;
  const char* end = rest.data() + rest.size();
  auto blanks = [&] {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  };
  auto number = [&](long long* out) {
    blanks();
    auto [next, ec] = std::from_chars(p, end, *out);
    p = next;
    return ec == std::errc();
  };
  long long lo = 0, hi = 0;
  if (!number(&lo)) return Sign::Signed;
  blanks();
  if (std::string_view(p, static_cast<size_t>(end - p)).substr(0, 3) != "AND") return Sign::Signed;
  p += 3;
  if (!number(&hi)) return Sign::Signed;
  if (lo == 0) return Sign::Unsigned;
  return hi == 255 || hi == 65535 ? Sign::Either : Sign::Signed;
}

constexpr std::string_view kMadeTable = "CREATE TABLE IF NOT EXISTS ";

// Where each table's name stands in hub/schema.sql, after kMadeTable.
const std::vector<std::string_view>& madeTableTexts() {
  static const std::vector<std::string_view> texts = [] {
    std::vector<std::string_view> found;
    const std::string_view text = hubSchemaText();
    for (size_t at = text.find(kMadeTable); at != std::string_view::npos; at = text.find(kMadeTable, at + 1))
      found.push_back(text.substr(at + kMadeTable.size()));
    return found;
  }();
  return texts;
}

// Whether `sql`, a table's text as SQLite keeps it ("CREATE TABLE NAME
// (...)"), is one of hub/schema.sql's statements word for word.
bool madeBySchema(const std::string& sql) {
  constexpr std::string_view kept = "CREATE TABLE ";
  if (sql.compare(0, kept.size(), kept) != 0) return false;
  const std::string_view rest = std::string_view(sql).substr(kept.size());
  for (std::string_view made : madeTableTexts()) {
    if (made.substr(0, rest.size()) != rest) continue;
    size_t end = rest.size();
    while (end < made.size() && std::isspace(static_cast<unsigned char>(made[end]))) ++end;
    if (end < made.size() && made[end] == ';') return true;
  }
  return false;
}

size_t hubTableCount() { return madeTableTexts().size(); }

}  // namespace

namespace {

// The columns of table `name` of database `schema`, as SQLite declares
// them, onto `out`; SQLite's result code (SQLITE_DONE when all were read).
int appendDeclaredColumns(sqlite3* db, Stmt* statement, const std::string& schema, const std::string& name,
                          std::vector<DeclaredColumn>* out) {
  if (!*statement && !(*statement = prepare(db, "SELECT name, type FROM pragma_table_info(?1, ?2)")))
    return sqlite3_errcode(db);
  sqlite3_stmt* s = statement->get();
  sqlite3_reset(s);
  sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    out->push_back({name, columnText(s, 0), columnText(s, 1), schema == "main"});
  return rc;
}

bool readColumns(sqlite3* db, std::vector<DeclaredColumn>* out, std::string* error, bool* asMade, bool leaveOutMade) {
  out->clear();
  // The tables' texts in one statement; the columns of each table made word
  // for word by hub/schema.sql are known, and SQLite is asked only for those
  // of the others.
  Stmt tables = prepare(db,
                        "SELECT 'temp', name, NULL FROM temp.sqlite_schema WHERE type IN ('table', 'view') "
                        "UNION ALL SELECT 'main', name, sql FROM main.sqlite_schema "
                        "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'");
  if (!tables) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  Stmt columns;  // prepared for the first table the schema did not make
  // Each table made by the schema, and where its columns stand in `out`.
  std::vector<std::pair<size_t, std::string>> made;
  bool anyTemporary = false;
  int rc;
  while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW) {
    const std::string schema = columnText(tables.get(), 0), name = columnText(tables.get(), 1);
    anyTemporary |= schema != "main";
    if (schema == "main" && madeBySchema(columnText(tables.get(), 2)))
      made.emplace_back(out->size(), name);
    else if ((rc = appendDeclaredColumns(db, &columns, schema, name, out)) != SQLITE_DONE)
      break;
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  const bool allAsMade = !anyTemporary && made.size() == hubTableCount();
  if (asMade) *asMade = allAsMade;
  if (allAsMade && leaveOutMade) return true;
  // From the last, so that the places before it hold.
  for (auto m = made.rbegin(); m != made.rend(); ++m) {
    std::vector<DeclaredColumn> wanted;
    for (const DeclaredColumn& w : wantedHubColumns())
      if (w.table == m->second) wanted.push_back({w.table, w.column, w.type, true});
    out->insert(out->begin() + static_cast<std::ptrdiff_t>(m->first), wanted.begin(), wanted.end());
  }
  return true;
}

}  // namespace

bool readDeclaredColumns(sqlite3* db, std::vector<DeclaredColumn>* out, std::string* error, bool* asMade) {
  return readColumns(db, out, error, asMade, false);
}

bool readOwnColumns(sqlite3* db, std::vector<DeclaredColumn>* out, std::string* error, bool* asMade) {
  return readColumns(db, out, error, asMade, true);
}

const std::vector<DeclaredColumn>& wantedHubColumns() {
  // hub/schema.sql is this project's own text, in one layout: each
  // "CREATE TABLE IF NOT EXISTS NAME (" followed by column definitions that
  // begin with the column's name and type.  Read as text, it costs nothing
  // at every opening (SQLite would parse the whole schema into a database);
  // a test holds this reading to SQLite's.
  static const std::vector<DeclaredColumn> wanted = [] {
    std::vector<DeclaredColumn> cols;
    const std::string source = hubSchemaText();
    std::string text;  // the schema without its comments
    text.reserve(source.size());
    for (size_t at = 0; at < source.size();) {
      size_t dash = source.find("--", at);
      text.append(source, at, dash == std::string::npos ? std::string::npos : dash - at);
      if (dash == std::string::npos) break;
      at = source.find('\n', dash);
    }
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The next blank-separated word of [p, end), moving p past it.
    auto word = [&](const char*& p, const char* end) {
      while (p < end && isBlank(*p)) ++p;
      const char* start = p;
      while (p < end && !isBlank(*p)) ++p;
      return std::string(start, p);
    };
    const std::string head = "CREATE TABLE IF NOT EXISTS ";
    for (size_t at = 0; (at = text.find(head, at)) != std::string::npos;) {
      at += head.size();
      size_t open = text.find('(', at);
      if (open == std::string::npos) break;
      std::string table = text.substr(at, open - at);
      table.erase(table.find_last_not_of(" \t\n") + 1);
      const char* p = text.c_str() + open + 1;
      while (*p && *p != ')') {
        const char* end = pieceEnd(p);
        const char* q = p;
        std::string name = word(q, end);
        std::string type = word(q, end);
        if (!name.empty() && name != "CHECK" && name != "CONSTRAINT")
          cols.push_back({table, name, type, true, signOfRange(std::string_view(q, static_cast<size_t>(end - q)))});
        p = *end == ',' ? end + 1 : end;
      }
      at = static_cast<size_t>(p - text.c_str());
    }
    return cols;
  }();
  return wanted;
}

bool HubSchema::load(sqlite3* db, std::string* error) {
  std::vector<DeclaredColumn> cols;
  if (!readDeclaredColumns(db, &cols, error)) return false;
  load(cols);
  return true;
}

void HubSchema::load(const std::vector<DeclaredColumn>& cols) {
  others_.reset();
  fill(cols);
}

void HubSchema::loadAsMade(std::vector<DeclaredColumn> others) {
  tables_.clear();
  others_ = std::move(others);
}

const std::vector<dialect::TableInfo>& HubSchema::tables() const {
  if (others_) {
    std::vector<DeclaredColumn> cols = wantedHubColumns();
    cols.insert(cols.end(), others_->begin(), others_->end());
    others_.reset();
    fill(cols);
  }
  return tables_;
}

void HubSchema::fill(const std::vector<DeclaredColumn>& cols) const {
  tables_.clear();
  // The hub schema's columns of the table being read (none for a table of
  // the file's own).
  const std::vector<DeclaredColumn>& wanted = wantedHubColumns();
  auto wantedBegin = wanted.end(), wantedEnd = wanted.end();
  for (const DeclaredColumn& c : cols) {
    if (!c.mainTable) continue;
    std::string table = upper(c.table);
    if (tables_.empty() || tables_.back().name != table) {
      dialect::TableInfo t;
      t.name = table;
      t.owner = t.name == "INODESTS" ? "Q9SRV" : "RZ4";
      t.agentTable = false;
      tables_.push_back(std::move(t));
      wantedBegin =
          std::find_if(wanted.begin(), wanted.end(), [&](const DeclaredColumn& w) { return w.table == table; });
      wantedEnd = std::find_if(wantedBegin, wanted.end(), [&](const DeclaredColumn& w) { return w.table != table; });
    }
    dialect::TableInfo& t = tables_.back();
    dialect::ColumnInfo col;
    std::string name = upper(c.column);
    if (name == "AT_NODE") t.agentTable = true;
    // Columns of a type the views cannot be given are not offered to them.
    if (!dialect::columnFromDeclaredType(name, c.type, &col)) continue;
    col.table = t.name;
    // The sign is the hub schema's, whatever CHECKs the file has.
    for (auto w = wantedBegin; w != wantedEnd; ++w)
      if (w->column == name) col.sign = w->sign;
    t.columns.push_back(std::move(col));
  }
}

const dialect::TableInfo* HubSchema::find(std::string_view owner, std::string_view table) const {
  for (const dialect::TableInfo& t : tables())
    if (t.owner == owner && t.name == table) return &t;
  return nullptr;
}

const dialect::TableInfo* HubSchema::table(std::string_view name) const {
  for (const dialect::TableInfo& t : tables())
    if (t.name == name) return &t;
  return nullptr;
}

bool checkHubSchema(const std::vector<DeclaredColumn>& have, const std::string& file, std::string* error) {
  // The first table of each name is what a statement would see; its
  // columns stand together, a run of `have`.  Names compare without regard
  // to case.
  struct Run {
    size_t begin, end;
  };
  std::map<std::string, Run> tables;
  for (size_t i = 0; i < have.size(); ++i) {
    const DeclaredColumn& c = have[i];
    if (i > 0 && c.table == have[i - 1].table && c.mainTable == have[i - 1].mainTable) continue;
    size_t end = i + 1;
    while (end < have.size() && have[end].table == c.table && have[end].mainTable == c.mainTable) ++end;
    tables.try_emplace(upper(c.table), Run{i, end});
  }
  auto sameName = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
  };
  auto find = [&](const std::string& table, const std::string* column) -> const DeclaredColumn* {
    auto t = tables.find(upper(table));
    if (t == tables.end()) return nullptr;
    if (!column) return &have[t->second.begin];
    for (size_t i = t->second.begin; i < t->second.end; ++i)
      if (sameName(have[i].column, *column)) return &have[i];
    return nullptr;
  };
  // In SQLite's words, as a statement on the missing table or column would fail.
  for (const DeclaredColumn& w : wantedHubColumns()) {
    if (!find(w.table, nullptr)) {
      *error = file + ": no such table: " + w.table;
      return false;
    }
    const DeclaredColumn* c = find(w.table, &w.column);
    if (!c) {
      *error = file + ": no such column: " + w.column;
      return false;
    }
    if (deliveredAlike(c->type, w.type)) continue;
    *error = file + ": column " + w.table + "." + w.column + " is declared " +
             (c->type.empty() ? std::string("without a type") : c->type) + ", not " + w.type + " as the views read it";
    return false;
  }
  return true;
}

}  // namespace hub::server
