// table_writers.cpp - the modes that size their columns: table, box and
// markdown.  The first kSizingBatch rows (or all, when fewer) are held to
// fix each column's width and alignment; the rest are written as they come.
// These modes are for terminals: control characters in names and values are
// shown visibly, and widths count the columns a terminal gives each character.
#include <algorithm>
#include <ostream>

#include "hub/store/values.h"
#include "hub/text/terminal_text.h"
#include "writers.h"

namespace hubsql {
namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

std::string repeat(const char* piece, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += piece;
  return s;
}

class SizedWriter : public ResultWriter {
 public:
  SizedWriter(const Style& style, std::ostream& out) : style_(style), out_(out) {}

  void begin(const std::vector<std::string>& columns) override {
    columns_.clear();
    for (const std::string& c : columns) columns_.push_back(hub::text::visible(c));
    held_.clear();
    sized_ = false;
    rows_ = 0;
  }
  void row(const std::vector<Value>& values) override {
    ++rows_;
    if (sized_) {
      out_ << rowLine(cells(values));
      return;
    }
    held_.push_back(cells(values));
    numericSeen(values);
    if (held_.size() >= kSizingBatch) release();
  }
  void end() override {
    if (!sized_) release();
    out_ << footer();
  }

 protected:
  // The widths and alignment are known: the lines above the first row.
  virtual std::string header() = 0;
  virtual std::string rowLine(const std::vector<std::string>& cells) = 0;
  virtual std::string footer() = 0;
  // Text of one cell as this mode writes it, before padding.
  virtual std::string cellText(const Value& v) { return hub::text::visible(shown(v, style_)); }

  // `text` padded to column i's width, numbers on the right.
  std::string padded(const std::string& text, size_t i, bool alignNumbers = true) const {
    size_t n = hub::text::displayWidth(text);
    std::string pad = spaces(width_[i] > n ? width_[i] - n : 0);
    return alignNumbers && numeric_[i] ? pad + text : text + pad;
  }

  Style style_;
  std::ostream& out_;
  std::vector<std::string> columns_;
  std::vector<size_t> width_;
  std::vector<bool> numeric_;  // every held value a number or NULL (and at least one row)
  size_t rows_ = 0;

 private:
  std::vector<std::string> cells(const std::vector<Value>& values) {
    std::vector<std::string> c;
    c.reserve(values.size());
    for (const Value& v : values) c.push_back(cellText(v));
    return c;
  }
  void numericSeen(const std::vector<Value>& values) {
    if (held_.size() == 1) numeric_.assign(columns_.size(), true);
    for (size_t i = 0; i < values.size(); ++i) {
      Value::Kind k = values[i].kind;
      if (k != Value::Kind::Integer && k != Value::Kind::Real && k != Value::Kind::Null) numeric_[i] = false;
    }
  }
  void release() {
    if (held_.empty()) numeric_.assign(columns_.size(), false);
    width_.assign(columns_.size(), 0);
    for (size_t i = 0; i < columns_.size(); ++i) width_[i] = style_.headers ? hub::text::displayWidth(columns_[i]) : 0;
    for (const auto& r : held_)
      for (size_t i = 0; i < r.size(); ++i) width_[i] = std::max(width_[i], hub::text::displayWidth(r[i]));
    sized_ = true;
    std::string s = header();
    for (const auto& r : held_) s += rowLine(r);
    out_ << s;
    held_.clear();
  }

  std::vector<std::vector<std::string>> held_;
  bool sized_ = false;
};

// table: columns two blanks apart, a line of dashes under the names, numbers
// on the right, no line ending in blanks, and the row count (left out with
// the names, so that the lines are the rows alone).
class TableWriter final : public SizedWriter {
 public:
  using SizedWriter::SizedWriter;

 private:
  std::string line(const std::vector<std::string>& texts, bool alignNumbers) const {
    std::string s;
    for (size_t i = 0; i < texts.size(); ++i) {
      s += padded(texts[i], i, alignNumbers);
      if (i + 1 < texts.size()) s += "  ";
    }
    return std::string(hub::server::withoutTrailingBlanks(s)) + '\n';
  }
  std::string header() override {
    if (!style_.headers) return "";
    std::vector<std::string> dashes;
    for (size_t w : width_) dashes.push_back(std::string(w, '-'));
    return line(columns_, true) + line(dashes, false);
  }
  std::string rowLine(const std::vector<std::string>& cells) override { return line(cells, true); }
  std::string footer() override {
    if (!style_.headers) return "";
    return "(" + std::to_string(rows_) + (rows_ == 1 ? " row)" : " rows)") + '\n';
  }
};

// box: the table drawn with box-drawing characters.
class BoxWriter final : public SizedWriter {
 public:
  using SizedWriter::SizedWriter;

 private:
  std::string rule(const char* left, const char* middle, const char* right) const {
    std::string s = left;
    for (size_t i = 0; i < width_.size(); ++i)
      s += repeat("\u2500", width_[i] + 2) + (i + 1 < width_.size() ? middle : right);
    return s + '\n';
  }
  std::string line(const std::vector<std::string>& texts) const {
    std::string s = "\u2502";
    for (size_t i = 0; i < texts.size(); ++i) s += " " + padded(texts[i], i) + " \u2502";
    return s + '\n';
  }
  std::string header() override {
    std::string s = rule("\u250c", "\u252c", "\u2510");
    if (style_.headers) s += line(columns_) + rule("\u251c", "\u253c", "\u2524");
    return s;
  }
  std::string rowLine(const std::vector<std::string>& cells) override { return line(cells); }
  std::string footer() override { return rule("\u2514", "\u2534", "\u2518"); }
};

// markdown: a pipe table; numeric columns aligned right.
class MarkdownWriter final : public SizedWriter {
 public:
  using SizedWriter::SizedWriter;

 private:
  std::string cellText(const Value& v) override {
    std::string out;
    for (char c : shown(v, style_)) {
      if (c == '|')
        out += "\\|";
      else if (c == '\n')
        out += "<br>";
      else if (c != '\r')
        out += c;
    }
    return hub::text::visible(out);
  }
  std::string line(const std::vector<std::string>& texts) const {
    std::string s = "|";
    for (size_t i = 0; i < texts.size(); ++i) s += " " + padded(texts[i], i) + " |";
    return s + '\n';
  }
  std::string header() override {
    // Markdown needs the header line; without headers its cells stay empty.
    std::vector<std::string> names = columns_;
    if (!style_.headers) std::fill(names.begin(), names.end(), "");
    std::string s = line(names) + "|";
    for (size_t i = 0; i < width_.size(); ++i)
      s += numeric_[i] ? std::string(width_[i] + 1, '-') + ":|" : std::string(width_[i] + 2, '-') + "|";
    return s + '\n';
  }
  std::string rowLine(const std::vector<std::string>& cells) override { return line(cells); }
  std::string footer() override { return ""; }
};

}  // namespace

std::unique_ptr<ResultWriter> makeTableWriter(Mode mode, const Style& style, std::ostream& out) {
  switch (mode) {
    case Mode::Table:
      return std::make_unique<TableWriter>(style, out);
    case Mode::Box:
      return std::make_unique<BoxWriter>(style, out);
    case Mode::Markdown:
      return std::make_unique<MarkdownWriter>(style, out);
    default:
      return nullptr;
  }
}

}  // namespace hubsql
