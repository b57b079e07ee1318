// catalog.cpp - the views' output tables: row size, columns and deliverable.
//
// Offsets and widths are the views' row layouts byte for byte; reserved bytes
// are no columns.  MENTRENQ's four index columns are answered by the view
// itself (it selects its rows by them), every other constraint is left to
// SQLite to check.
#include "hub/server/catalog.h"

#include <algorithm>
#include <cctype>

namespace hub::server {
namespace {

using enum FieldType;

// `name` is kept as a bare pointer, so it has to outlive the catalog; the string literals passed
// below do.
CatalogColumn chars(const char* name, int offset, int width, bool answers = false) {
  return {name, offset, width, Char, answers};
}
CatalogColumn int32(const char* name, int offset) { return {name, offset, 4, Int32, false}; }

// Columns are listed by rising offset, and offset plus width must not pass the next offset or the
// row size. In MPLXCF, THRUNODE starts at 72 and its 32 bytes end at 104, the row size.
std::vector<CatalogTable> buildCatalog() {
  std::vector<CatalogTable> t;
  t.push_back(
      {"MPLXCF",
       "PLEXCFSV",
       104,
       {chars("PLXNAME", 0, 8), chars("ORIGINNODE", 8, 32), chars("STRUCTNAME", 40, 16), chars("CFSYSTEM", 56, 8),
        int32("PRBLMUSERS", 64), int32("TOTALUSERS", 68), chars("THRUNODE", 72, 32)}});
  t.push_back({"MPLXGRS",
               "PLEXGRSV",
               92,
               {chars("PLXNAME", 0, 8), chars("ORIGINNODE", 8, 32), chars("GRSMVSNAME", 40, 8), int32("GRSACRSPTM", 48),
                int32("GRSEXRSPTM", 52), int32("GRSRESMIL", 56), chars("THRUNODE", 60, 32)}});
  // MINORNAME ends at 52 + 255 = 307, so byte 307 is reserved and WAITTASKCT starts at 308.
  t.push_back({"MPLXENQ",
               "PLEXENQV",
               344,
               {chars("PLXNAME", 0, 8), chars("ORIGINNODE", 8, 32), int32("MAXWAITTM", 40), chars("MAJORNAME", 44, 8),
                chars("MINORNAME", 52, 255), int32("WAITTASKCT", 308), chars("THRUNODE", 312, 32)}});
  // Two gaps of two bytes: after GROUPNAME (40 + 30 = 70, next column at 72) and after HICONDXVOL
  // (76 + 6 = 82, next at 84).
  t.push_back({"MPLXDAS",
               "PLEXDASV",
               120,
               {chars("PLXNAME", 0, 8), chars("ORIGINNODE", 8, 32), chars("GROUPNAME", 40, 30), int32("HICONTNDX", 72),
                chars("HICONDXVOL", 76, 6), int32("AVGCONTNDX", 84), chars("THRUNODE", 88, 32)}});
  t.push_back({"MPLXXCF",
               "PLEXXCFV",
               88,
               {chars("PLXNAME", 0, 8), chars("ORIGINNODE", 8, 32), chars("GRP_NAME", 40, 8), int32("MEMBERCT", 48),
                int32("PROBCT", 52), chars("THRUNODE", 56, 32)}});
  // No gaps: the 2-byte and the two 1-byte fields fill bytes 86 to 89, so THRUNODE starts at 90,
  // off any 4-byte boundary.
  t.push_back({"MPLXWLM",
               "PLEXWLMV",
               122,
               {chars("PLXNAME", 0, 8),
                chars("ORIGINNODE", 8, 32),
                chars("CLSNAME", 40, 8),
                int32("PERHINDX", 48),
                int32("PERHACT", 52),
                chars("PERGOAL", 56, 30),
                {"PERGIMP", 86, 2, Int16, false},
                {"PERGLTYP", 88, 1, Int8, false},
                {"PERUNIT", 89, 1, Int8, false},
                chars("THRUNODE", 90, 32)}});
  // Signedness matters here: TRUEOWNER is 128 for a true owner, which a signed byte would read as
  // -128, and an ASID above 32767 would turn negative as Int16. The last member lets a query give
  // REPORT alone or the three resource columns together.
  t.push_back({"MENTRENQ",
               "ENQMERGE",
               360,
               {chars("MAJORNAME", 0, 8, true),
                chars("MINORNAME", 8, 255, true),
                int32("OWNTASKCT", 264),
                int32("WAITTASKCT", 268),
                int32("MAXWAITTM", 272),
                chars("OWNINGAS", 276, 8),
                chars("WAITINGAS", 284, 8),
                chars("SYSNAME", 292, 8),
                {"SWAPPED", 300, 1, Int8, false},
                {"TYPE", 301, 1, Int8, false},
                {"ASID", 302, 2, UInt16, false},
                int32("WAITTIME", 304),
                chars("REPORT", 308, 3, true),
                chars("ORIGINNODE", 311, 32),
                chars("PLXNAME", 343, 8),
                chars("ENQPLEX", 351, 8, true),
                {"TRUEOWNER", 359, 1, UInt8, false}},
               {{"REPORT"}, {"MAJORNAME", "MINORNAME", "ENQPLEX"}}});
  return t;
}

}  // namespace

// Built on the first call, which the language makes thread-safe for a local static, and const from
// then on, so pointers handed out by findTable stay valid until the program exits.
const std::vector<CatalogTable>& catalog() {
  static const std::vector<CatalogTable> tables = buildCatalog();
  return tables;
}

// Sizes are compared first because std::equal reads as many characters from `name` as the table's
// name has. "mplxcf" finds MPLXCF; "MPLX" and the analysis table ENQWAITERS give null.
const CatalogTable* findTable(std::string_view name) {
  for (const CatalogTable& t : catalog()) {
    std::string_view n = t.name;
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        }))
      return &t;
  }
  return nullptr;
}

}  // namespace hub::server
