// stream_writers.cpp - the modes that write each row as it arrives.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

#include "hub/text/terminal_text.h"
#include "writers.h"

namespace hubsql {
namespace {

// csv: a field holding a comma, quote or line break is quoted, its quotes doubled.
void appendCsv(std::string& line, const std::string& s) {
  bool quoted = false;
  for (char c : s)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      quoted = true;
      break;
    }
  if (!quoted) {
    line += s;
    return;
  }
  line += '"';
  for (char c : s) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// tsv: tabs, line breaks and backslashes escaped, so that a row is one line.
void appendTsv(std::string& line, const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\\':
        line += "\\\\";
        break;
      default:
        line += c;
    }
  }
}

class DelimitedWriter final : public ResultWriter {
 public:
  DelimitedWriter(bool tabs, const Style& style, std::ostream& out) : tabs_(tabs), style_(style), out_(out) {}
  void begin(const std::vector<std::string>& columns) override {
    if (!style_.headers) return;
    line_.clear();
    for (size_t i = 0; i < columns.size(); ++i) field(i, columns[i]);
    write();
  }
  void row(const std::vector<Value>& values) override {
    line_.clear();
    for (size_t i = 0; i < values.size(); ++i) {
      const Value& v = values[i];
      field(i, v.kind == Value::Kind::Null ? style_.nullText : v.kind == Value::Kind::Blob ? shown(v, style_) : v.text);
    }
    write();
  }
  void end() override {}

 private:
  void field(size_t i, const std::string& text) {
    if (i) line_ += tabs_ ? '\t' : ',';
    if (tabs_)
      appendTsv(line_, text);
    else
      appendCsv(line_, text);
  }
  void write() {
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }
  bool tabs_;
  Style style_;
  std::ostream& out_;
  std::string line_;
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
      case Value::Kind::Integer:
        value = v.integer;
        break;
      case Value::Kind::Real:
        value = v.real;
        break;
      case Value::Kind::Null:
        value = nullptr;
        break;
      default:
        value = v.text;
        break;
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
// a blank line between rows.  For terminals: control characters shown visibly.
class LineWriter final : public ResultWriter {
 public:
  LineWriter(const Style& style, std::ostream& out) : style_(style), out_(out) {}
  void begin(const std::vector<std::string>& columns) override {
    columns_.clear();
    for (const std::string& c : columns) columns_.push_back(hub::text::visible(c));
    width_ = 0;
    for (const std::string& c : columns_) width_ = std::max(width_, hub::text::displayWidth(c));
    rows_ = 0;
  }
  void row(const std::vector<Value>& values) override {
    std::string s = rows_++ ? "\n" : "";
    for (size_t i = 0; i < values.size(); ++i)
      s += std::string(width_ - hub::text::displayWidth(columns_[i]), ' ') + columns_[i] + " = " +
           hub::text::visible(shown(values[i], style_)) + "\n";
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
    case Mode::Csv:
      return std::make_unique<DelimitedWriter>(false, style, out);
    case Mode::Tsv:
      return std::make_unique<DelimitedWriter>(true, style, out);
    case Mode::Json:
      return std::make_unique<JsonWriter>(false, out);
    case Mode::Jsonl:
      return std::make_unique<JsonWriter>(true, out);
    case Mode::Line:
      return std::make_unique<LineWriter>(style, out);
    default:
      return nullptr;
  }
}

}  // namespace hubsql
