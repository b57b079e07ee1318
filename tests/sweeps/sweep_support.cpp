/*
 * Opens hubs for the sweeps, builds the view queries they run and decodes the raw rows that come
 * back. A query carries its catalog table, and the same table's column offsets, widths and types
 * later turn row bytes into text or integers. Lookup failures are reported through GoogleTest and
 * execution goes on, so callers must still test the server pointer.
 */
#include "sweep_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/files.h"

namespace sweeps {

using hub::server::CatalogTable;
using hub::server::FieldType;

std::unique_ptr<hub::server::Server> openHub(const std::string& hub, hub::server::Options options, std::ostream* log) {
  static std::ostringstream discarded;
  if (options.viewsDir.empty()) options.viewsDir = HUB_BIN_DIR;
  if (!log) {
    // The stream is static because the server may keep the log pointer after this call; emptying
    // it here stops text from piling up over hundreds of hubs.
    discarded.str("");
    log = &discarded;
  }
  options.log = log;
  std::string err;
  auto server = hub::server::Server::openHub(hub, std::move(options), &err);
  EXPECT_TRUE(server) << err;
  return server;
}

std::vector<ViewQuery> summaryQueries() {
  std::vector<ViewQuery> out;
  for (const CatalogTable& t : hub::server::catalog())
    if (t.indexSets.empty()) out.push_back({t.name, &t, {}});
  return out;
}

ViewQuery reportQuery() {
  return {"MENTRENQ report", hub::server::findTable("MENTRENQ"), {{HOST_OP_EQ, "REPORT", "YES"}}};
}

ViewQuery detailQuery(const std::string& major, const std::string& minor, const std::string& enqplex) {
  return {"MENTRENQ detail",
          hub::server::findTable("MENTRENQ"),
          {{HOST_OP_EQ, "MAJORNAME", major}, {HOST_OP_EQ, "MINORNAME", minor}, {HOST_OP_EQ, "ENQPLEX", enqplex}}};
}

namespace {
const hub::server::CatalogColumn& columnOf(const CatalogTable& table, const char* column) {
  for (const auto& c : table.columns)
    if (std::strcmp(c.name, column) == 0) return c;
  ADD_FAILURE() << table.name << " has no column " << column;
  // A reference must be returned even after the failure is recorded, so the caller reads the first
  // column instead.
  return table.columns.front();
}

int64_t intAt(const hub::server::CatalogColumn& c, const Row& row) {
  // Fields are copied out with memcpy below, since an offset in a byte row need not be aligned for
  // its type.
  const unsigned char* f = row.data() + c.offset;
  switch (c.type) {
    case FieldType::Int32: {
      int32_t v;
      std::memcpy(&v, f, 4);
      return v;
    }
    case FieldType::Int16: {
      int16_t v;
      std::memcpy(&v, f, 2);
      return v;
    }
    case FieldType::UInt16: {
      uint16_t v;
      std::memcpy(&v, f, 2);
      return v;
    }
    case FieldType::Int8:
      return static_cast<int8_t>(f[0]);
    case FieldType::UInt8:
      return f[0];
    case FieldType::Char:
      break;
  }
  return 0;
}

// Trailing blanks and nulls go, leading blanks stay: "AB  " gives "AB", an all-blank field gives
// "".
std::string charsAt(const hub::server::CatalogColumn& c, const Row& row) {
  std::string s(reinterpret_cast<const char*>(row.data()) + c.offset, static_cast<size_t>(c.width));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
}  // namespace

std::string field(const CatalogTable& table, const Row& row, const char* column) {
  const auto& c = columnOf(table, column);
  return c.type == FieldType::Char ? charsAt(c, row) : std::to_string(intAt(c, row));
}

int64_t intField(const CatalogTable& table, const Row& row, const char* column) {
  return intAt(columnOf(table, column), row);
}

std::string describeRow(const CatalogTable& table, const Row& row) {
  std::string s;
  for (const auto& c : table.columns) {
    if (!s.empty()) s += " ";
    std::string v = c.type == FieldType::Char ? charsAt(c, row) : std::to_string(intAt(c, row));
    // A value of 41 characters becomes 37 plus "...", 40 in all.
    if (v.size() > 40) v = v.substr(0, 37) + "...";
    s += std::string(c.name) + "=" + v;
  }
  return s;
}

std::string scratchDir() {
  // One directory serves the whole process, so callers need distinct file names.
  static const test_support::TempDir dir;
  return dir.dir();
}

}  // namespace sweeps
