// pg_missing.cpp - a build without libpq: every PostgreSQL hub is refused.
#include "hub/store/pg_hub.h"

namespace hub::server {
namespace {
// Each function below that takes `error` writes this there without testing the pointer, so callers
// must pass a real string.
const char* const kMissing = "this build of the hub has no PostgreSQL support (libpq was not found)";
}

void takeEnvironmentPassword() {}

std::unique_ptr<Store> postgresStore(const std::string&, const PgTimeouts&, std::string* error, PgAuth) {
  *error = kMissing;
  return nullptr;
}

namespace pg {
bool available() { return false; }
// Every route target is refused, whatever the list holds, and the password string stays untouched.
bool targetAllowed(const std::string&, const std::vector<std::string>&, std::string*) { return false; }
bool initHub(const std::string&, bool, std::string* error) {
  *error = kMissing;
  return false;
}
std::unique_ptr<HubWriter> hubWriter(const std::string&, bool, std::string* error) {
  *error = kMissing;
  return nullptr;
}
// `out` is left as it came, so only the false result tells the caller that no cursors were made.
bool readHub(const std::string&, const PgTimeouts&, HubAnswers*, std::string* error) {
  *error = kMissing;
  return false;
}
bool copyHub(sqlite3*, const std::string&, std::string* error) {
  *error = kMissing;
  return false;
}
}  // namespace pg
}  // namespace hub::server
