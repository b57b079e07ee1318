// Streamed output: csv over a hub table of a million rows keeps hubsql's
// peak resident set under 64 MB, and its first line comes out while the
// query is still reading the table.  Measured with the kernel's own figures
// (wait4's peak RSS, /proc/PID/io's bytes read), not with clocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "run.h"

namespace cli_test {
namespace {

constexpr long kRows = 1000000;
constexpr long kCeilingKb = 64 * 1024;

// A hub file whose INODESTS has kRows rows.
void writeBigHub(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string schema = readFile(std::string(HUB_SOURCE_DIR) + "/hub/schema.sql");
  const std::string rows =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
      ") INSERT INTO INODESTS SELECT 'PLX' || i || ':SYS' || (i % 97) || ':PLEXVIEW', 'PLX' || i || ':GATEWAY', "
      "'1000000000000000000000000000000000000000000', 'Y' FROM n";
  for (const std::string& sql : {std::string("PRAGMA journal_mode = OFF"), schema, rows}) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
  }
  sqlite3_close(db);
}

// Bytes the process has asked read() for so far.
long long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST(Streaming, CsvOfAMillionRowsStaysUnderTheCeilingAndStartsEarly) {
  TempDir dir;
  const std::string hub = dir.path("big.db");
  writeBigHub(hub);
  const auto hubBytes = static_cast<long long>(std::filesystem::file_size(hub));

  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  test_support::Launch launch;
  launch.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  launch.out = pipeFds[1];
  const pid_t pid =
      test_support::spawn(HUBSQL_PATH, {"--hub", hub, "--format", "csv", "SELECT * FROM INODESTS"}, launch);
  close(launch.in);
  close(pipeFds[1]);
  FILE* out = fdopen(pipeFds[0], "r");
  ASSERT_NE(out, nullptr);

  // The first line, then nothing more read from the pipe: hubsql soon blocks
  // on it.  By then it has read a small part of the table, which it could not
  // have done had it held the rows until the query ended.
  char* line = nullptr;
  size_t capacity = 0;
  ASSERT_GT(getline(&line, &capacity, out), 0);
  EXPECT_STREQ(line, "NODE,THRUNODE,AFFINITIES,Q9ONLINE\n");
  ASSERT_GT(getline(&line, &capacity, out), 0);
  EXPECT_STREQ(line, "PLX1:SYS1:PLEXVIEW,PLX1:GATEWAY,1000000000000000000000000000000000000000000,Y\n");
  const long long readAtFirstRow = bytesRead(pid);
  EXPECT_GE(readAtFirstRow, 0);
  EXPECT_LT(readAtFirstRow, hubBytes / 2) << "of " << hubBytes << " bytes of the hub";

  long lines = 2;
  while (getline(&line, &capacity, out) > 0) ++lines;
  std::free(line);
  std::fclose(out);
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(lines, kRows + 1);
#if !defined(HUB_SANITIZED)
  // (A sanitizer's shadow memory and quarantine are no part of hubsql's own.)
  EXPECT_LT(usage.ru_maxrss, kCeilingKb);
#endif
  std::cout << "hubsql --format csv over " << kRows << " rows: peak RSS " << usage.ru_maxrss << " kB; "
            << readAtFirstRow << " of " << hubBytes << " bytes of the hub read at the first row\n";
}

}  // namespace
}  // namespace cli_test
