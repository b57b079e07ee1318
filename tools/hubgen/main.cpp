// hubgen - writes a hub of any size, as an SQLite hub file or a .sql script.
//
//   hubgen --sysplexes 16 --enqplexes 8 --systems 4 --resources 200 --out big.db
//   hubgen --seed 7 --sql small.sql
//
// Exit status: 0 the hub was written, 1 it could not be, 2 bad usage.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evolve.h"
#include "generator.h"
#include "options.h"
#include "pg_sink.h"
#include "writers.h"

#if defined(_WIN32)
#include <io.h>
// The Microsoft runtime spells these POSIX calls with a leading underscore; the aliases let main
// use one spelling on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using hub::gen::Request;

constexpr int kUsage = 2;

// Counts the rows as they go by.
class RowCounter final : public hub::gen::RowSink {
 public:
  // Takes any table and any values, since only the number of calls matters. main registers it
  // beside the real writers, so the count is the same whether the rows go to a database, a script
  // or both.
  void row(hub::gen::Table, std::span<const hub::gen::Value>) override { ++rows; }
  std::int64_t rows = 0;
};

// "big.db (42.0 MB)": a file written and its size; a database (PostgreSQL)
// by its shown connection string alone.
std::string written(const std::string& path) {
  if (hub::server::isPostgresConninfo(path)) return hub::server::shownConninfo(path);
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (ec) return path;
  char text[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1024.0);
  return path + " (" + text + ")";
}

// The end of --help: the warning, the progress line and the exit statuses.
void addFooter(CLI::App& app) {
  app.footer(
      "A hub beyond the merge view's limits is written with a warning that names settings that fit.\n"
      "On a terminal a progress line is drawn; every run ends with one summary line.\n"
      "\n"
      "Exit status: 0 the hub was written; 1 it could not be written; 2 bad usage (an option, its value,\n"
      "or options that make no hub).");
}

// A bad option or a bad combination, or --help or --version: the exit
// status, once reported.
std::optional<int> parseRequest(CLI::App& app, int argc, char** argv, Request& r) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    // The option parser's own exit codes never leak: every option error is bad usage.
    std::fprintf(stderr, "hubgen: %s\nhubgen: --help lists the options\n", e.what());
    return kUsage;
  }
  if (r.version) {
    std::printf("hubgen %s\n", HUB_VERSION);
    return 0;
  }
  r.evolving = app.get_option("--evolve")->count() > 0;
  r.sysplexesGiven = app.get_option("--sysplexes")->count() > 0;
  r.perEnqplexGiven = app.get_option("--plexhubs-per-enqplex")->count() > 0;
  return std::nullopt;
}

// The hub the request describes, checked; the exit status when there is
// none to write (or --evolve goes on with the hub file there).
std::optional<int> settleRequest(Request& r) {
  if (r.evolving) {
    if (r.outPath.empty() || hub::server::isPostgresConninfo(r.outPath) || !r.sqlPath.empty()) {
      std::fprintf(stderr, "hubgen: --evolve rewrites an SQLite hub file: give it --out FILE alone\n");
      return kUsage;
    }
    r.evolve.hubFile = r.outPath;
    r.evolve.seed = r.hub.seed;
    if (std::filesystem::exists(r.outPath)) return hub::gen::evolveMain(r.evolve);
  }
  if (r.outPath.empty() && r.sqlPath.empty()) {
    std::fprintf(stderr, "hubgen: give --out FILE, --sql FILE or both\n");
    return kUsage;
  }
  // --plexhubs-per-enqplex alone fixes the number of sysplexes.
  if (r.perEnqplexGiven && !r.sysplexesGiven) r.hub.sysplexes = r.hub.enqplexes * r.hub.plexhubsPerEnqplex;

  const hub::gen::Validation v = hub::gen::validate(r.hub);
  for (const auto& w : v.warnings) std::fprintf(stderr, "hubgen: warning: %s\n", w.c_str());
  if (!v.ok()) {
    for (const auto& e : v.errors) std::fprintf(stderr, "hubgen: %s\n", e.c_str());
    return kUsage;
  }
  return std::nullopt;
}

// Where the rows go: the row counter, the hub file or database of --out
// and the script of --sql.  Throws std::runtime_error when one cannot be
// opened.
struct Outputs {
  RowCounter counter;
  std::unique_ptr<hub::gen::SqliteHubWriter> db;
  std::unique_ptr<hub::gen::PostgresHubWriter> pg;
  std::unique_ptr<hub::gen::SqlScriptWriter> script;
  std::FILE* sqlFile = nullptr;  // stdout for --sql -
  std::vector<hub::gen::RowSink*> sinks = {&counter};

  // False, once reported, when the script cannot be written.
  bool open(const Request& r) {
    if (!r.outPath.empty() && hub::server::isPostgresConninfo(r.outPath)) {
      pg = std::make_unique<hub::gen::PostgresHubWriter>(r.outPath);
      sinks.push_back(pg.get());
    } else if (!r.outPath.empty()) {
      db = std::make_unique<hub::gen::SqliteHubWriter>(r.outPath);
      sinks.push_back(db.get());
    }
    if (r.sqlPath.empty()) return true;
    sqlFile = r.sqlPath == "-" ? stdout : std::fopen(r.sqlPath.c_str(), "wb");
    if (!sqlFile) {
      std::fprintf(stderr, "hubgen: cannot write %s: %s\n", r.sqlPath.c_str(), std::strerror(errno));
      return false;
    }
    script = std::make_unique<hub::gen::SqlScriptWriter>(sqlFile, "Generated by " + hub::gen::describe(r.hub));
    sinks.push_back(script.get());
    return true;
  }

  // Commits the hub and writes out what the script's buffer still holds: a
  // full disk shows here.  False, once reported, when the script could not
  // be written.
  bool finish(const Request& r) {
    if (db) db->finish();
    if (pg) pg->finish();
    if (sqlFile && (sqlFile == stdout ? std::fflush(stdout) != 0 || std::ferror(stdout) : std::fclose(sqlFile) != 0)) {
      std::fprintf(stderr, "hubgen: cannot write %s: %s\n", r.sqlPath == "-" ? "standard output" : r.sqlPath.c_str(),
                   std::strerror(errno != 0 ? errno : EIO));
      return false;
    }
    return true;
  }
};

// "big.db (42.0 MB) and standard output: 1234 rows, ...": what was written.
void printSummary(const Request& r, std::int64_t rows) {
  std::string files;
  if (!r.outPath.empty()) files = written(r.outPath);
  if (!r.sqlPath.empty())
    files += (files.empty() ? "" : " and ") + (r.sqlPath == "-" ? "standard output" : written(r.sqlPath));
  std::fprintf(stderr, "hubgen: %s: %lld rows, %d sysplexes, %d enqplexes, %lld resources\n", files.c_str(),
               static_cast<long long>(rows), r.hub.sysplexes, r.hub.enqplexes,
               static_cast<long long>(r.hub.enqplexes) * r.hub.resources);
}

// Writes the hub, then evolves it if asked: the exit status.
int writeHub(const Request& r) {
  const bool onTerminal = isatty(fileno(stderr)) != 0;
  int shownPercent = -1;
  try {
    Outputs outputs;
    if (!outputs.open(r)) return 1;
    // The progress line, on a terminal only; the estimate runs a little
    // over, so the line is capped below 100 % until the end.
    hub::gen::ProgressFn progress;
    if (onTerminal)
      progress = [&](std::int64_t done, std::int64_t total) {
        int percent = static_cast<int>(done * 100 / (total > 0 ? total : 1));
        if (percent > 99) percent = 99;
        if (percent == shownPercent) return;
        shownPercent = percent;
        std::fprintf(stderr, "\rhubgen: %lld rows (%d%%)", static_cast<long long>(done), percent);
      };
    hub::gen::generate(r.hub, outputs.sinks, progress);
    if (!outputs.finish(r)) return 1;
    if (onTerminal) std::fprintf(stderr, "\rhubgen: %lld rows (100%%)\n", static_cast<long long>(outputs.counter.rows));
    printSummary(r, outputs.counter.rows);
    if (r.evolving) return hub::gen::evolveMain(r.evolve);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%shubgen: %s\n", onTerminal && shownPercent >= 0 ? "\n" : "", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Generates a hub: PlexHubs, systems, enqplexes and contended resources of any size.", "hubgen"};
  addFooter(app);
  Request request;
  hub::gen::addOptions(app, request);
  if (auto rc = parseRequest(app, argc, argv, request)) return *rc;
  if (auto rc = settleRequest(request)) return *rc;
  return writeHub(request);
}
