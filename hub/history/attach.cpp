// attach.cpp - reading a history beside the hub: what may be read, and
// attached read-only.
#include <cstdio>

#include "db.h"
#include "history.h"
#include "hub/store/store.h"
#include "schema.h"

namespace hub::history {

bool checkHistory(const std::string& path, std::string* error) {
  // On a connection of its own: a foreign database deserves a message, not
  // tables that are missing.
  std::string err;
  auto historyDb = Db::open(path, Db::Mode::ReadOnly, &err);
  if (!historyDb) {
    *error = "--history " + err;
    return false;
  }
  const std::string shown = hub::server::isPostgresConninfo(path) ? hub::server::shownConninfo(path) : path;
  const int version = historyVersion(*historyDb, shown, error);
  if (version < 0) *error = shown + " is not a history: it is empty";
  return version > 0;
}

std::string readOnlyUri(const std::string& path) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro";
}

bool attachHistory(sqlite3* db, const std::string& path, std::string* error) {
  if (hub::server::isPostgresConninfo(path)) return attachPostgresHistory(db, path, error);
  if (!checkHistory(path, error)) return false;
  const std::string uri = readOnlyUri(path);
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "ATTACH ? AS history", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) {
    *error = "--history " + path + ": " + sqlite3_errmsg(db);
    return false;
  }
  return true;
}

}  // namespace hub::history
