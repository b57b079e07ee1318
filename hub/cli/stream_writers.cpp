// stream_writers.cpp - the modes that write each row as it arrives.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

#include "writers.h"

namespace hubsql {
namespace {

// csv: a field holding a comma, quote or line break is quoted, its quotes doubled.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// tsv: tabs, line breaks and backslashes escaped, so that a row is one line.
std::string tsvField(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

class DelimitedWriter final : public ResultWriter {
 public:
  DelimitedWriter(bool tabs, const Style& style, std::ostream& out) : tabs_(tabs), style_(style), out_(out) {}
  void begin(const std::vector<std::string>& columns) override {
    if (style_.headers) line(columns);
  }
  void row(const std::vector<Value>& values) override {
    fields_.clear();
    for (const Value& v : values) fields_.push_back(shown(v, style_));
    line(fields_);
  }
  void end() override {}

 private:
  void line(const std::vector<std::string>& fields) {
    std::string s;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) s += tabs_ ? '\t' : ',';
      s += tabs_ ? tsvField(fields[i]) : csvField(fields[i]);
    }
    s += '\n';
    out_ << s;
  }
  bool tabs_;
  Style style_;
  std::ostream& out_;
  std::vector<std::string> fields_;
};

std::string jsonText(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A row as one JSON object, written member by member rather than through a
// JSON object, which keeps one value per key: a statement may name two
// columns alike (a view table joined with itself), and neither value may be
// dropped.  A blob is a string of its bytes in hex.
std::string jsonObject(const std::vector<std::string>& keys, const std::vector<Value>& values) {
  using nlohmann::json;
  std::string s = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    json value;
    switch (v.kind) {
      case Value::Kind::Integer: value = v.integer; break;
      case Value::Kind::Real: value = v.real; break;
      case Value::Kind::Null: value = nullptr; break;
      default: value = v.text; break;
    }
    if (i) s += ",";
    s += keys[i] + ":" + jsonText(value);
  }
  return s + "}";
}

// json: one array per statement, on one line; jsonl: one object per line.
class JsonWriter final : public ResultWriter {
 public:
  JsonWriter(bool lines, std::ostream& out) : lines_(lines), out_(out) {}
  void begin(const std::vector<std::string>& columns) override {
    keys_.clear();
    for (const std::string& c : columns) keys_.push_back(jsonText(nlohmann::json(c)));
    rows_ = 0;
    if (!lines_) out_ << '[';
  }
  void row(const std::vector<Value>& values) override {
    if (lines_)
      out_ << jsonObject(keys_, values) << '\n';
    else
      out_ << (rows_ ? "," : "") << jsonObject(keys_, values);
    ++rows_;
  }
  void end() override {
    if (!lines_) out_ << "]\n";
  }

 private:
  bool lines_;
  std::ostream& out_;
  std::vector<std::string> keys_;
  size_t rows_ = 0;
};

// line: one "COLUMN = value" line per column, names aligned on the right,
// a blank line between rows.
class LineWriter final : public ResultWriter {
 public:
  LineWriter(const Style& style, std::ostream& out) : style_(style), out_(out) {}
  void begin(const std::vector<std::string>& columns) override {
    columns_ = columns;
    width_ = 0;
    for (const std::string& c : columns) width_ = std::max(width_, characters(c));
    rows_ = 0;
  }
  void row(const std::vector<Value>& values) override {
    std::string s = rows_++ ? "\n" : "";
    for (size_t i = 0; i < values.size(); ++i)
      s += std::string(width_ - characters(columns_[i]), ' ') + columns_[i] + " = " + shown(values[i], style_) + "\n";
    out_ << s;
  }
  void end() override {}

 private:
  Style style_;
  std::ostream& out_;
  std::vector<std::string> columns_;
  size_t width_ = 0;
  size_t rows_ = 0;
};

}  // namespace

std::unique_ptr<ResultWriter> makeStreamWriter(Mode mode, const Style& style, std::ostream& out) {
  switch (mode) {
    case Mode::Csv: return std::make_unique<DelimitedWriter>(false, style, out);
    case Mode::Tsv: return std::make_unique<DelimitedWriter>(true, style, out);
    case Mode::Json: return std::make_unique<JsonWriter>(false, out);
    case Mode::Jsonl: return std::make_unique<JsonWriter>(true, out);
    case Mode::Line: return std::make_unique<LineWriter>(style, out);
    default: return nullptr;
  }
}

}  // namespace hubsql
