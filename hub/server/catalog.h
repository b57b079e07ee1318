// catalog.h - the views' output tables: their columns, their layouts and the
// index columns each view needs.
#pragma once

#include <string_view>
#include <vector>

namespace hub::server {

enum class FieldType { Char, Int32, Int16, Int8, UInt16, UInt8 };

struct CatalogColumn {
  const char* name;  // upper case, as the view's field
  int offset;        // in the row
  int width;         // bytes
  FieldType type;
  bool viewAnswers;  // an index column: the view itself applies its predicates
};

struct CatalogTable {
  const char* name;  // "MPLXCF"
  const char* unit;  // the deliverable answering it: "PLEXCFSV"
  int rowSize;
  std::vector<CatalogColumn> columns;
  // The sets of index columns, each given with '=', of which a query must
  // give one for the view to answer at all (MENTRENQ: REPORT, or MAJORNAME,
  // MINORNAME and ENQPLEX); empty when the view answers any query.
  std::vector<std::vector<std::string_view>> indexSets = {};
};

const std::vector<CatalogTable>& catalog();
const CatalogTable* findTable(std::string_view name);  // case-insensitive

}  // namespace hub::server
