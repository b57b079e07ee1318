// fuzz_dialect.cpp - the dialect translator on any text.
//
// Whatever the text, translate() either refuses it or gives one SQLite
// statement that prepares on the hub schema as exactly one read-only SELECT,
// with nothing after it: no second statement, no NUL byte, no write, no
// ATTACH or PRAGMA, no function but the few the translator writes itself.
// The AT node, when there is one, is parameter ?1 and the only parameter.
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hub/server/dialect/dialect.h"
#include "hub/server/server.h"
#include "hub/store/hubdb.h"

namespace {

// Only reading: the select itself, the tables and columns it reads, and the
// functions the translator writes (substr for SUBSTR, rtrim and glob for
// LIKE); like is SQLite's own reading of LIKE.
int authorize(void*, int action, const char*, const char* function, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      for (const char* allowed : {"substr", "rtrim", "glob", "like"})
        if (function && sqlite3_stricmp(function, allowed) == 0) return SQLITE_OK;
      return SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

struct Hub {
  sqlite3* db = nullptr;
  hub::server::HubSchema schema;
  Hub() {
    sqlite3_open(":memory:", &db);
    std::string err;
    if (!hub::server::runScript(db, hub::server::hubSchemaText(), "schema.sql", &err) || !schema.load(db, &err)) {
      std::fprintf(stderr, "fuzz_dialect: the hub schema: %s\n", err.c_str());
      std::abort();
    }
    sqlite3_set_authorizer(db, authorize, nullptr);
  }
};

[[noreturn]] void broken(std::string_view text, const hub::dialect::Translation& tr, const char* what) {
  std::fprintf(stderr, "fuzz_dialect: %s\n  input:       %.*s\n  translation: %s\n", what,
               static_cast<int>(text.size()), text.data(), tr.sql.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Hub hub;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  hub::dialect::Translation tr;
  if (hub::dialect::translate(text, hub.schema, &tr)) return 0;  // refused, with its error

  if (tr.sql.find('\0') != std::string::npos) broken(text, tr, "NUL byte in the translation");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(hub.db, tr.sql.c_str(), static_cast<int>(tr.sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    std::string msg = std::string("accepted, but SQLite refuses the translation: ") + sqlite3_errmsg(hub.db);
    broken(text, tr, msg.c_str());
  }
  if (!stmt) broken(text, tr, "accepted, but the translation holds no statement");
  for (const char* p = tail; p && *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) {
      sqlite3_finalize(stmt);
      broken(text, tr, "text after the first statement of the translation");
    }
  bool readOnly = sqlite3_stmt_readonly(stmt);
  int params = sqlite3_bind_parameter_count(stmt);
  sqlite3_finalize(stmt);
  if (!readOnly) broken(text, tr, "the translation is not read-only");
  if (params != (tr.bound.empty() ? (tr.hasAt ? 1 : 0) : static_cast<int>(tr.bound.size()) + 1))
    broken(text, tr, "the translation has parameters besides the AT node and its bound literals");
  if (tr.columns.empty()) broken(text, tr, "accepted with no columns");

  // The PostgreSQL translation of what SQLite takes: the same columns, or a
  // refusal saying the target cannot express it, never another error.
  hub::dialect::Translation pg;
  hub::dialect::Error e = hub::dialect::translate(text, hub.schema, &pg, hub::dialect::Target::PostgreSQL);
  if (e && e.kind != hub::dialect::ErrorKind::Unsupported) broken(text, pg, "PostgreSQL's translation fails otherwise");
  if (!e && (pg.columns.size() != tr.columns.size() || pg.hasAt != tr.hasAt || pg.atNode != tr.atNode))
    broken(text, pg, "PostgreSQL's translation selects otherwise");
  if (!e && pg.sql.find('\0') != std::string::npos) broken(text, pg, "NUL byte in PostgreSQL's translation");
  return 0;
}
