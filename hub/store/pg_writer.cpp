// pg_writer.cpp - making a PostgreSQL hub: the schema, and rows by COPY.
#include <sqlite3.h>

#include <cctype>
#include <set>

#include "hub/store/pg_conn.h"
#include "hub/store/pg_hub.h"
#include "hub/store/values.h"

namespace hub::server::pg {
namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char other than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops the hub's tables (not the routes: they describe where the hub's
// agents live, not generated data).
std::string dropText() {
  std::string out;
  std::set<std::string> done;
  // The list has an entry per column, so the set lets a table through only at its first column.
  for (const DeclaredColumn& c : wantedHubColumns())
    if (done.insert(c.table).second) out += "DROP TABLE IF EXISTS " + lower(c.table) + ";\n";
  return out;
}

Conn open(const std::string& conninfo, bool replace, std::string* error) {
  if (!checkConninfo(conninfo, error)) return nullptr;
  std::string err;
  Conn c = connect(conninfo, PgTimeouts{.connectSeconds = 10, .statementMilliseconds = 0}, PgAuth{}, &err);
  if (!c) {
    *error = "cannot connect to " + shownConninfo(conninfo) + ": " + err;
    return nullptr;
  }
  // Quiet: CREATE ... IF NOT EXISTS tells of every table it leaves alone.
  if (!exec(c.get(), "SET client_min_messages = warning", error)) return nullptr;
  // Drops and creates run in one transaction, so a failing CREATE undoes the drops too. The schema
  // text runs straight into COMMIT and must end its last statement with a semicolon.
  std::string ddl = (replace ? dropText() : std::string()) + schemaText();
  if (!exec(c.get(), "BEGIN;\n" + ddl + "COMMIT;", error)) {
    *error = shownConninfo(conninfo) + ": cannot create the hub schema: " + *error;
    return nullptr;
  }
  return c;
}

// COPY's text format: backslash escapes, \N for NULL, tab between fields.
void appendField(std::string* out, const Field& f) {
  switch (f.kind) {
    case Field::Kind::Null:
      *out += "\\N";
      return;
    case Field::Kind::Integer:
      *out += std::to_string(f.integer);
      return;
    case Field::Kind::Text:
      for (char ch : f.text) {
        switch (ch) {
          // Without this, a text of \N would be read back as NULL; doubled, it goes out as \\N and
          // stays text.
          case '\\':
            *out += "\\\\";
            break;
          case '\t':
            *out += "\\t";
            break;
          case '\n':
            *out += "\\n";
            break;
          case '\r':
            *out += "\\r";
            break;
          default:
            out->push_back(ch);
            break;
        }
      }
      return;
  }
}

// Gathers rows per table and sends them by COPY inside the transaction hubWriter began. Only
// finish sends COMMIT, so a writer dropped earlier commits nothing.
class CopyWriter : public HubWriter {
 public:
  explicit CopyWriter(Conn conn) : conn_(std::move(conn)) {}
  // Sends nothing yet. The result is the index into batches_ that row expects: 0 for the first
  // table, 1 for the next.
  int table(const std::string& name, const std::vector<std::string>& columns) override {
    Batch b;
    b.copy = "COPY " + lower(name) + " (";
    // Names go unquoted: table Ab with columns X and Y gives COPY ab (x, y) FROM STDIN.
    for (size_t i = 0; i < columns.size(); ++i) b.copy += (i ? ", " : "") + lower(columns[i]);
    b.copy += ") FROM STDIN";
    batches_.push_back(std::move(b));
    return static_cast<int>(batches_.size()) - 1;
  }
  // The server sees rows only when a batch is sent, so an error may surface at a later row than
  // the one that caused it. From then on every call fails with that first error.
  bool row(int table, std::span<const Field> fields, std::string* error) override {
    if (!error_.empty()) return report(error);
    std::string& data = batches_[static_cast<size_t>(table)].data;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) data.push_back('\t');
      appendField(&data, fields[i]);
    }
    data.push_back('\n');
    // Tested after a whole row, so no row is split between two COPY commands; a batch may pass
    // 4194304 bytes by part of its last row.
    if (data.size() >= kBatchBytes && !send(batches_[static_cast<size_t>(table)])) return report(error);
    return true;
  }
  // Sends what is left in the order the tables were declared; after an error it sends neither rows
  // nor COMMIT.
  bool finish(std::string* error) override {
    for (Batch& b : batches_)
      if (error_.empty() && !b.data.empty()) send(b);
    if (error_.empty()) exec(conn_.get(), "COMMIT", &error_);
    return error_.empty() || report(error);
  }

 private:
  static constexpr size_t kBatchBytes = 4 << 20;
  struct Batch {
    std::string copy;  // the COPY command
    std::string data;  // rows not sent yet
  };

  bool report(std::string* error) {
    *error = error_;
    return false;
  }

  // Each batch is a COPY of its own, with one deadline shared by the command and its data. The
  // rows are cleared only once the server has taken them.
  bool send(Batch& b) {
    PGconn* c = conn_.get();
    const Clock::time_point deadline = Clock::now() + kLoadWait;
    if (exec(c, b.copy, deadline, &error_, nullptr, PGRES_COPY_IN) != Outcome::Ok ||
        copyIn(c, b.data, deadline, &error_) != Outcome::Ok)
      return false;
    b.data.clear();
    return true;
  }

  Conn conn_;
  std::vector<Batch> batches_;
  // The first failure; empty means none so far.
  std::string error_;
};

}  // namespace

bool initHub(const std::string& conninfo, bool replace, std::string* error) {
  return open(conninfo, replace, error) != nullptr;
}

std::unique_ptr<HubWriter> hubWriter(const std::string& conninfo, bool replace, std::string* error) {
  Conn c = open(conninfo, replace, error);
  // A second transaction, for the rows: open has already committed the schema, so a failed load
  // leaves the tables, and any replacement of old ones, in place.
  if (!c || !exec(c.get(), "BEGIN", error)) return nullptr;
  return std::make_unique<CopyWriter>(std::move(c));
}

bool copyHub(sqlite3* db, const std::string& conninfo, std::string* error) {
  std::unique_ptr<HubWriter> w = hubWriter(conninfo, false, error);
  if (!w) return false;
  // Table by table in schema order, each in its insertion order.
  const auto& cols = wantedHubColumns();
  // Relies on a table's columns standing together: for A.x, A.y, B.z the first pass takes entries
  // 0 and 1, the second entry 2.
  for (size_t i = 0; i < cols.size();) {
    size_t end = i;
    std::vector<std::string> names;
    while (end < cols.size() && cols[end].table == cols[i].table) names.push_back(cols[end++].column);
    std::string sql = "SELECT ";
    for (size_t k = 0; k < names.size(); ++k) sql += (k ? ", \"" : "\"") + names[k] + "\"";
    sql += " FROM \"" + cols[i].table + "\" ORDER BY rowid";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      return false;
    }
    int t = w->table(cols[i].table, names);
    std::vector<Field> fields(names.size());
    int rc;
    bool ok = true;
    while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (size_t k = 0; k < names.size(); ++k) {
        HubValue v = columnValue(s, static_cast<int>(k));
        Field& f = fields[k];
        // The fields are reused for each row, so a NULL must not keep the previous row's value.
        f = Field{};
        if (v.type == ValueType::Integer) {
          f.kind = Field::Kind::Integer;
          f.integer = v.integer;
        } else if (v.type != ValueType::Null) {
          f.kind = Field::Kind::Text;
          f.text = v.bytes;
        }
      }
      ok = w->row(t, fields, error);
    }
    // Finalized before ok is tested, so a refused row does not leak the statement.
    sqlite3_finalize(s);
    if (!ok) return false;
    i = end;
  }
  return w->finish(error);
}

}  // namespace hub::server::pg
