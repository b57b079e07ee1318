// jobs.h - what the comparison measures: each job of the hub beside the
// baseline a user could run instead, on the same hub file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hub_shapes.h"

namespace hub::bench {

// Where a side of a job runs.
enum class Engine {
  Hubsql,           // a hubsql process on the hub file
  Sqlite3,          // a sqlite3 shell process on the hub file
  ServerInProcess,  // the statement on a data server opened on the hub file
  SqliteInProcess,  // the statement on a plain SQLite connection to the hub file
  WebRequest,       // a GET of the path Run::sql from hubsql --serve on the hub file (curl)
};
bool inProcess(Engine engine);

// What a side of a job measures.
enum class Measure {
  Time,                  // wall time; ratio job / baseline
  PeakMemory,            // peak resident memory; ratio job / baseline
  PeakMemoryOverRecords  // peak resident memory; ratio (job - baseline) / the merge records' bytes
};

// One side of a job on one hub.
struct Run {
  Engine engine;
  std::string sql;
  std::vector<std::string> options = {};  // hubsql options before the SQL
  std::string outputFile = {};            // a file the run writes, whose size is noted (a trace)
};

// The hub file a run is for, with what the jobs need to know of it.
struct Hub {
  HubSet set;
  int size;
  std::string file;
  hub::gen::Options options;
  Resource detail;  // the last resource the PlexHubs report; empty for summary hubs
};

// Statements whose answers must be the same rows before a job's ratio
// means anything: the view's (on the data server) and its baseline's (on
// plain SQLite), values without trailing blanks.
struct SameRows {
  std::string view, baseline;
  bool ordered;  // in the same order too
};

struct Job {
  std::string title;     // the job, as the table names it
  std::string baseline;  // what it is compared with
  Measure measure;
  HubSet hubs;
  std::function<Run(const Hub&)> job, base;
  // For a baseline that stands for the view's answer.
  std::function<std::optional<SameRows>(const Hub&)> sameRows = {};
};

// Every job, in the order of the table.
const std::vector<Job>& jobs();

// The statements, for the tests that hold each baseline to the answer of
// its view.
namespace sql {
std::string summaryBaseline();  // MPLXCF in one statement
std::string reportBaseline();   // the MENTRENQ report's counts as one GROUP BY of both phases' rows
extern const char* const kReport;
extern const char* const kReportCounts;  // the report's columns that reportBaseline gives
extern const char* const kReportWithDetails;
std::string detailQuery(const Resource& r);
}  // namespace sql

}  // namespace hub::bench
