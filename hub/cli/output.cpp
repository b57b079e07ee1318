// output.cpp - mode names and the helpers every writer shares.
#include "output.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace hubsql {
namespace {

// Maps output modes to their names and back, and picks the writer that suits a mode. The three
// name functions scan the same table, so a mode without a row cannot be found by name and shows as
// "?". The remaining helpers format single values, raw bytes and write errors as text.
struct ModeInfo {
  Mode mode;
  const char* name;
};
constexpr ModeInfo kModes[] = {
    {Mode::Table, "table"},       {Mode::Box, "box"},   {Mode::Csv, "csv"},
    {Mode::Tsv, "tsv"},           {Mode::Json, "json"}, {Mode::Jsonl, "jsonl"},
    {Mode::Markdown, "markdown"}, {Mode::Line, "line"}, {Mode::Hex, "hex"},
};

}  // namespace

std::optional<Mode> modeByName(std::string_view name) {
  std::string lower;
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, which is undefined.
  // Table names must stay lower case to match.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ModeInfo& m : kModes)
    if (lower == m.name) return m.mode;
  return std::nullopt;
}

const char* modeName(Mode mode) {
  for (const ModeInfo& m : kModes)
    if (m.mode == mode) return m.name;
  return "?";
}

std::string modeNames() {
  std::string s;
  for (const ModeInfo& m : kModes) s += std::string(s.empty() ? "" : ", ") + m.name;
  return s;
}

bool forReading(Mode mode) {
  return mode == Mode::Table || mode == Mode::Box || mode == Mode::Markdown || mode == Mode::Line;
}

bool separatesResults(Mode mode) { return mode != Mode::Json && mode != Mode::Jsonl && mode != Mode::Hex; }

std::string hexLine(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: byte 0x2F gives '2', then 'F'.
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string cannotWrite(const std::string& name) {
  // With errno at 0 the text falls back to EIO, so a failure is not reported as a success.
  return "cannot write " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
}

std::string shown(const Value& v, const Style& style) {
  if (v.kind == Value::Kind::Null) return style.nullText;
  if (v.kind == Value::Kind::Blob) return "X'" + v.text + "'";
  return v.text;
}

}  // namespace hubsql

#include "writers.h"

namespace hubsql {

std::unique_ptr<ResultWriter> makeWriter(Mode mode, const Style& style, std::ostream& out) {
  switch (mode) {
    case Mode::Table:
    case Mode::Box:
    case Mode::Markdown:
      return makeTableWriter(mode, style, out);
    case Mode::Hex:
      // Callers must handle Hex before using the result.
      return nullptr;
    default:
      // Csv, Tsv, Json, Jsonl and Line arrive here, as would a newly added mode.
      return makeStreamWriter(mode, style, out);
  }
}

}  // namespace hubsql
