// pg_sink.h - generated rows into a PostgreSQL hub, by COPY.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "generator.h"
#include "hub/store/pg_hub.h"

namespace hub::gen {

// Makes the hub schema in the database `conninfo` names (the hub's tables
// dropped first: the hub is replaced, as a file is), then sends the rows
// with COPY in one transaction.  Throws std::runtime_error on failure.
class PostgresHubWriter final : public RowSink {
 public:
  explicit PostgresHubWriter(const std::string& conninfo);
  void row(Table table, std::span<const Value> values) override;
  // Sends the rest and commits.
  void finish();

 private:
  std::unique_ptr<server::pg::HubWriter> writer_;
  std::array<int, kTableCount> tables_{};
  std::vector<server::pg::Field> fields_;
};

}  // namespace hub::gen
