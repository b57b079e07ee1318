// Values a column cannot carry to the views: refused by the schema's CHECK
// constraints, at load of a hub script, and when a query meets one in a hub
// file made without those checks; values that fit are delivered at their
// column's width, in the one range the views read the column in.
#include <sstream>
#include <string>

#include "hub/store/hubdb.h"
#include "support.h"

namespace platform_test {
namespace {

const char* kNodeRow =
    "INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', "
    "'1000000000000000000000000000000000000000000', 'Y');\n";

struct ValueCase {
  const char* table;
  const char* column;
  std::string literal;  // the value as written in the INSERT
  std::string refusal;  // after "<TABLE>.<COLUMN> at node ... cannot carry "; empty: the value fits
  std::string bytes;    // what the view is given when it fits
};

std::string le(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

const ValueCase kCases[] = {
    // TINYINT: the range the views read the column in: signed, or both
    // ways for the flag byte the merge takes in signed and tests unsigned.
    {"MGLBLENQ", "ENQPFLAG", "128", "", le({0x80})},
    {"MGLBLENQ", "ENQPFLAG", "255", "", le({0xFF})},
    {"ENQ_TASKS", "ENQPFLAG", "-128", "", le({0x80})},
    {"MGLBLENQ", "ENQPFLAG", "-129", "-129: outside the range of a TINYINT column, -128 to 255", ""},
    {"MSRVCLS", "PERUNIT", "-128", "", le({0x80})},
    {"MSRVCLS", "PERUNIT", "-129", "-129: outside the range of a TINYINT column, -128 to 127", ""},
    {"MGLBLENQ", "SWAPPED", "127", "", le({0x7F})},
    {"MGLBLENQ", "SWAPPED", "200", "200: outside the range of a TINYINT column, -128 to 127", ""},
    {"ENQ_TASKS", "TYPE", "255", "255: outside the range of a TINYINT column, -128 to 127", ""},
    {"MGLBLENQ", "SWAPPED", "1000", "1000: outside the range of a TINYINT column, -128 to 127", ""},
    // SMALLINT likewise: ASID is an unsigned halfword.
    {"MGLBLENQ", "ASID", "40000", "", le({0x40, 0x9C})},
    {"ENQ_TASKS", "ASID", "65535", "", le({0xFF, 0xFF})},
    {"MGLBLENQ", "ASID", "-1", "-1: outside the range of a SMALLINT column, 0 to 65535", ""},
    {"ENQ_TASKS", "ASID", "-32768", "-32768: outside the range of a SMALLINT column, 0 to 65535", ""},
    {"MGLBLENQ", "ASID", "65536", "65536: outside the range of a SMALLINT column, 0 to 65535", ""},
    {"MSRVCLS", "PERGIMP", "-32768", "", le({0x00, 0x80})},
    {"MSRVCLS", "PERGIMP", "32767", "", le({0xFF, 0x7F})},
    {"MSRVCLS", "PERGIMP", "-32769", "-32769: outside the range of a SMALLINT column, -32768 to 32767", ""},
    {"MSRVCLS", "PERGIMP", "40000", "40000: outside the range of a SMALLINT column, -32768 to 32767", ""},
    // INTEGER: signed 32 bits only.
    {"MCFSTRCT", "TOTALUSERS", "2147483647", "", le({0xFF, 0xFF, 0xFF, 0x7F})},
    {"MCFSTRCT", "TOTALUSERS", "-2147483648", "", le({0x00, 0x00, 0x00, 0x80})},
    {"MCFSTRCT", "TOTALUSERS", "2147483648",
     "2147483648: outside the range of an INTEGER column, -2147483648 to 2147483647", ""},
    {"MCFSTRCT", "TOTALUSERS", "5000000000",
     "5000000000: outside the range of an INTEGER column, -2147483648 to 2147483647", ""},
    // Wrong types; what SQLite's column affinity turns into an integer fits.
    {"MCFSTRCT", "PRBLMUSERS", "'abc'", "'abc': text in an INTEGER column", ""},
    {"MCFSTRCT", "PRBLMUSERS", "'42'", "", le({42, 0, 0, 0})},
    {"MCFSTRCT", "PRBLMUSERS", "1.5", "1.5: a real number in an INTEGER column", ""},
    {"MCFSTRCT", "PRBLMUSERS", "3.0", "", le({3, 0, 0, 0})},
    {"MCFSTRCT", "PRBLMUSERS", "NULL", "", le({0, 0, 0, 0})},
    {"MGLBLENQ", "ASID", "X'0102'", "X'0102': a blob in a SMALLINT column", ""},
    {"MGLBLENQ", "SWAPPED", "'1x'", "'1x': text in a TINYINT column", ""},
    // CHAR(n): n bytes (not characters), trailing blanks aside.
    {"MCFSTRCT", "STRUCTNAME", "'ABCDEFGHIJKLMNOP'", "", "ABCDEFGHIJKLMNOP"},
    {"MCFSTRCT", "STRUCTNAME", "'ABCDEFGHIJKLMNOP    '", "", "ABCDEFGHIJKLMNOP"},
    {"MCFSTRCT", "STRUCTNAME", "'ABCDEFGHIJKLMNOPQ'", "'ABCDEFGHIJKLMNOPQ': 17 bytes, more than CHAR(16) holds", ""},
    {"MCFSTRCT", "CFSYSTEM", "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'", "", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    {"MCFSTRCT", "CFSYSTEM", "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'",
     "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9': 10 bytes, more than CHAR(8) holds", ""},
    {"MCFSTRCT", "CFSYSTEM", "X'41'", "X'41': a blob in a CHAR(8) column", ""},
    {"MGLBLENQ", "MAJORNAME", "'SYSDSN' || char(0) || 'X'", "'SYSDSN?X': a NUL byte in a CHAR(8) column", ""},
    {"MGLBLENQ", "MINORNAME", "char(0)", "'?': a NUL byte in a CHAR(255) column", ""},
    {"MCFSTRCT", "CFSYSTEM", "12345", "", "12345   "},
    {"MCFSTRCT", "CFSYSTEM", "NULL", "", "        "},
};

std::string insertOf(const ValueCase& c) {
  return std::string("INSERT INTO ") + c.table + " (AT_NODE, " + c.column + ") VALUES ('PLEXA:GATEWAY', " + c.literal +
         ");\n";
}

std::string messageOf(const ValueCase& c) {
  return std::string(c.table) + "." + c.column + " at node 'PLEXA:GATEWAY' cannot carry " + c.refusal;
}

std::string label(const ValueCase& c) { return std::string(c.table) + "." + c.column + " = " + c.literal; }

// Status of the first fetch of the case's column AT the node, and the field
// it delivered.
struct Fetched {
  int32_t status = -1;
  std::string bytes;
  QueryReport report;
};
Fetched fetchCase(Server& server, const ValueCase& c) {
  Fetched f;
  const std::string text =
      std::string("SELECT ") + c.table + "." + c.column + " FROM RZ4." + c.table + " AT (\"PLEXA:GATEWAY\");";
  f.report = runInCreate(server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement s;
    ASSERT_EQ(openStatement(path, text.c_str(), &s), 0) << text;
    f.status = host_fetch_row(&s.cursor, s.output);
    if (f.status == 0) {
      auto* p = static_cast<const char*>(sqlda_data(s.output, 0));
      f.bytes.assign(p, static_cast<size_t>(sqlda_length(s.output, 0)));
    }
    host_close_request(&s.request);
    host_drop(&s.request);
    host_drop(&s.plan);
    host_drop(&path);
  });
  return f;
}

TEST(HubValues, TheSchemaRefusesWhatAColumnCannotCarry) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (const ValueCase& c : kCases) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, insertOf(c).c_str(), nullptr, nullptr, &msg);
    EXPECT_EQ(rc == SQLITE_OK, c.refusal.empty()) << label(c) << ": " << (msg ? msg : "");
    if (rc != SQLITE_OK) {
      EXPECT_NE(std::string(msg ? msg : "").find("CHECK constraint failed"), std::string::npos) << label(c);
    }
    sqlite3_free(msg);
  }
  sqlite3_close(db);
}

TEST(HubValues, AScriptIsRefusedAtTheRowNamingTableColumnNodeAndValue) {
  TempDir dir;
  for (const ValueCase& c : kCases) {
    const std::string file = dir.write("hub.sql", std::string(kNodeRow) + insertOf(c));
    std::string err;
    auto server = Server::openHub(file, {}, &err);
    if (c.refusal.empty()) {
      EXPECT_TRUE(server) << label(c) << ": " << err;
      continue;
    }
    EXPECT_FALSE(server) << label(c);
    EXPECT_EQ(err, file + ":2: " + messageOf(c));
  }
  // INODESTS rows are named by their NODE.
  const std::string file = dir.write("hub.sql", "INSERT INTO INODESTS VALUES ('N1', 'N1', '0', 'YES');\n");
  std::string err;
  EXPECT_FALSE(Server::openHub(file, {}, &err));
  EXPECT_EQ(err, file + ":1: INODESTS.Q9ONLINE at node 'N1' cannot carry 'YES': 3 bytes, more than CHAR(1) holds");
}

// A hub column that a view delivers under its own name is read in the range
// of the view's field: signed for a signed field, unsigned for an unsigned one.
TEST(HubValues, EachDeliveredColumnHasTheRangeOfItsViewsField) {
  using hub::server::FieldType;
  using Sign = hub::dialect::ColumnInfo::Sign;
  std::string err;
  auto server = Server::openHub(std::string(HUB_SOURCE_DIR) + "/examples/first-hub.sql", {}, &err);
  ASSERT_TRUE(server) << err;
  int compared = 0;
  for (const hub::dialect::TableInfo& t : server->schema().tables())
    for (const hub::dialect::ColumnInfo& c : t.columns) {
      if (c.type != hub::dialect::ColumnType::TinyInt && c.type != hub::dialect::ColumnType::SmallInt) continue;
      for (const hub::server::CatalogTable& view : hub::server::catalog())
        for (const hub::server::CatalogColumn& field : view.columns) {
          if (c.name != field.name) continue;
          const bool unsignedField = field.type == FieldType::UInt8 || field.type == FieldType::UInt16;
          EXPECT_EQ(c.sign, unsignedField ? Sign::Unsigned : Sign::Signed) << t.name << "." << c.name;
          EXPECT_EQ(field.width, c.width) << t.name << "." << c.name;
          ++compared;
        }
    }
  // SWAPPED, TYPE and ASID of two tables, PERGIMP, PERGLTYP and PERUNIT.
  EXPECT_EQ(compared, 9);
}

// A hub file made without the checks (an older one, or by hand) still opens;
// the fetch that meets a value its column cannot carry fails, and so does the
// query, even though the view ends normally.
TEST(HubValues, AHubFileWithoutTheChecksFailsTheQueryThatMeetsSuchAValue) {
  TempDir dir;
  for (const ValueCase& c : kCases) {
    const std::string file = dir.path("old.db");
    ASSERT_EQ(writeHubFileWithoutChecks(file, kNodeRow + insertOf(c)), "") << label(c);
    std::ostringstream log;
    Options o;
    o.log = &log;
    std::string err;
    auto server = Server::openHub(file, o, &err);
    ASSERT_TRUE(server) << err;
    mountLinkedViews();
    Fetched f = fetchCase(*server, c);
    if (c.refusal.empty()) {
      EXPECT_EQ(f.status, 0) << label(c);
      EXPECT_EQ(f.bytes, c.bytes) << label(c);
      EXPECT_FALSE(f.report.failed()) << label(c) << ": " << f.report.error;
      continue;
    }
    EXPECT_EQ(f.status, HOST_SQL_EXEC) << label(c);
    EXPECT_EQ(f.report.error, "MPLXXCF: view PLEXXCFV: " + messageOf(c));
    // The server's log says it too, for a view that fails on the status.
    EXPECT_NE(log.str().find("FetchRow status 632 (HOST_SQL_EXEC: the hub database failed to run the statement): "
                             "PLEXXCFV: " +
                             messageOf(c)),
              std::string::npos)
        << log.str();
  }
}

}  // namespace
}  // namespace platform_test
