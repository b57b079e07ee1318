// output.h - hubsql's output modes: how the rows of one statement are
// written, as they arrive.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hubsql {

enum class Mode { Table, Box, Csv, Tsv, Json, Jsonl, Markdown, Line, Hex };

// A mode by its name, in any case.
std::optional<Mode> modeByName(std::string_view name);
const char* modeName(Mode mode);
// "table, box, csv, tsv, json, jsonl, markdown, line, hex".
std::string modeNames();
// Modes meant for reading rather than for programs: a title line and the
// blank line between results belong there.
bool forReading(Mode mode);
// Modes that put a blank line between the results of two statements.
bool separatesResults(Mode mode);

// One value of a result row.
struct Value {
  enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // the text without trailing blanks, the number as SQLite writes it, a blob's bytes in hex
};

struct Style {
  bool headers = true;
  std::string nullText;  // what a NULL shows as, except in JSON
};

// The rows of one statement: begin, a row at a time, end.
class ResultWriter {
 public:
  virtual ~ResultWriter() = default;
  virtual void begin(const std::vector<std::string>& columns) = 0;
  virtual void row(const std::vector<Value>& values) = 0;
  virtual void end() = 0;
};

// A value as the text modes show it: NULL as the style's text, a blob as X'..'.
std::string shown(const Value& value, const Style& style);

// A writer for every mode but Hex, which writes the views' raw rows instead.
std::unique_ptr<ResultWriter> makeWriter(Mode mode, const Style& style, std::ostream& out);

// The views' raw row bytes as one line of hex digits.
std::string hexLine(const std::vector<unsigned char>& bytes);

// "cannot write NAME: No space left on device": a write to NAME failed just
// now, with errno telling why.
std::string cannotWrite(const std::string& name);

// Rows the table modes hold to size their columns: the first batch fixes the
// widths and alignment, a longer value further on widens only its own line.
inline constexpr size_t kSizingBatch = 1000;

}  // namespace hubsql
