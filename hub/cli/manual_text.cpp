// manual_text.cpp - the parts man pages are made of, and their maker.
#include "manual_text.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace hub::cli {

std::string roffName(const std::string& name) {
  std::string s;
  for (char c : name) s += c == '-' ? std::string("\\-") : std::string(1, c);
  return s;
}

std::string optionHeading(const std::string& names, const std::string& argument) {
  if (!names.empty() && names[0] != '-') return ".I " + names;
  std::vector<std::string> each;
  // With <= the piece after the last comma is taken too: "-q,--quiet" gives 0 to 2, then 3 to 10,
  // and from = 11 ends the loop. Even an empty string yields one piece, so each[0] exists.
  for (size_t from = 0; from <= names.size();) {
    size_t comma = names.find(',', from);
    if (comma == std::string::npos) comma = names.size();
    each.push_back(roffName(names.substr(from, comma - from)));
    from = comma + 1;
  }
  if (argument.empty()) return each.size() == 1 ? ".B " + each[0] : ".BR " + each[0] + " \", \" " + each[1];
  std::string heading = ".BI " + each[0] + " \" " + argument + "\"";
  // .BI sets its arguments in bold and italic by turns; \fR makes the comma roman and \fP goes
  // back to the font before it.
  if (each.size() > 1) heading += " \"\\fR, \\fP" + each[1] + " \" " + argument;
  return heading;
}

int makeManPage(const char* program, int argc, char** argv, std::span<const ManualSection> sections) {
  if (argc != 3) {
    std::cerr << "usage: " << program << " PAGE.in PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << program << ": cannot read " << argv[1] << " or write " << argv[2] << '\n';
    return 1;
  }
  size_t marked = 0;
  for (std::string line; std::getline(in, line);) {
    bool replaced = false;
    // Marks are compared with the whole line, so a trailing blank or carriage return prevents a
    // match.
    for (const ManualSection& section : sections)
      if (line == section.mark) {
        section.write(out);
        replaced = true;
        ++marked;
      }
    if (!replaced) out << line << '\n';
  }
  const bool ok = marked == sections.size();
  if (!ok) std::cerr << program << ": " << argv[1] << " lacks a line the tables replace, or repeats one\n";
  // Closing writes out what is still buffered, so an error that appears only then, such as a full
  // disk, is caught by the test below and gives exit status 1.
  out.close();
  if (!out) std::cerr << program << ": cannot write " << argv[2] << '\n';
  return ok && out ? 0 : 1;
}

}  // namespace hub::cli
