// writers.h - the writers behind makeWriter, by family.
#pragma once

#include "output.h"

namespace hubsql {

// Rows written as they arrive: csv, tsv, json, jsonl, line.
std::unique_ptr<ResultWriter> makeStreamWriter(Mode mode, const Style& style, std::ostream& out);
// Rows sized in batches: table, box, markdown.
std::unique_ptr<ResultWriter> makeTableWriter(Mode mode, const Style& style, std::ostream& out);

}  // namespace hubsql
