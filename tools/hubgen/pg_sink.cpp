// pg_sink.cpp - generated rows into a PostgreSQL hub, by COPY.
#include "pg_sink.h"

#include <stdexcept>

namespace hub::gen {

PostgresHubWriter::PostgresHubWriter(const std::string& conninfo) {
  std::string err;
  // A null writer signals failure, with the reason in `err`; it becomes an exception, which main
  // turns into exit status 1.
  writer_ = server::pg::hubWriter(conninfo, true, &err);
  if (!writer_) throw std::runtime_error(err);
  // Looks up each table's handle once, so row() can index by Table value. This relies on
  // tableDefs() having the same order as the Table enum.
  for (int t = 0; t < kTableCount; ++t) {
    const TableDef& def = tableDefs()[static_cast<size_t>(t)];
    tables_[static_cast<size_t>(t)] =
        writer_->table(def.name, std::vector<std::string>(def.columns.begin(), def.columns.end()));
  }
}

void PostgresHubWriter::row(Table table, std::span<const Value> values) {
  // The buffer is reused between rows. Only the member matching `kind` is set, so the other may
  // still hold a value from an earlier row.
  fields_.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    server::pg::Field& f = fields_[i];
    if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
      f.kind = server::pg::Field::Kind::Integer;
      f.integer = *n;
    } else {
      f.kind = server::pg::Field::Kind::Text;
      f.text = std::get<std::string_view>(values[i]);
    }
  }
  std::string err;
  if (!writer_->row(tables_[static_cast<size_t>(table)], fields_, &err))
    throw std::runtime_error("PostgreSQL hub: " + err);
}

void PostgresHubWriter::finish() {
  std::string err;
  if (!writer_->finish(&err)) throw std::runtime_error("PostgreSQL hub: " + err);
}

}  // namespace hub::gen
