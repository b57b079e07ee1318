// sweep_support.h - what the sweeps share: opening a hub with the real
// deliverables, the view queries of the seven tables, rows as text, and
// running a program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hub/host.h"
#include "hub/server/server.h"

namespace sweeps {

using Row = std::vector<unsigned char>;

// A server over `hub` (a .sql script or a database file) with the
// deliverables of this build; null and a failed test expectation when the
// hub cannot be opened.  The server's own failure log goes to `log` (null:
// discarded).
std::unique_ptr<hub::server::Server> openHub(const std::string& hub, hub::server::Options options = {},
                                             std::ostream* log = nullptr);

// One view query: a table and the predicates handed to its view.
struct ViewQuery {
  std::string label;  // "MPLXCF", "MENTRENQ report", "MENTRENQ detail"
  const hub::server::CatalogTable* table;
  std::vector<hub::server::Predicate> predicates;
};

// The six summary tables, each without predicates, in catalog order.
std::vector<ViewQuery> summaryQueries();
ViewQuery reportQuery();
// The detail query of one resource: values as SQL would hand them (trailing
// blanks removed).
ViewQuery detailQuery(const std::string& major, const std::string& minor, const std::string& enqplex);

// Field `column` of a row of `table`: characters with trailing blanks
// removed, or an integer in decimal.
std::string field(const hub::server::CatalogTable& table, const Row& row, const char* column);
int64_t intField(const hub::server::CatalogTable& table, const Row& row, const char* column);
// The whole row, column by column, for messages.
std::string describeRow(const hub::server::CatalogTable& table, const Row& row);

// A scratch folder for the process, removed at exit.
std::string scratchDir();

}  // namespace sweeps
