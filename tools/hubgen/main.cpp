// hubgen - writes a hub of any size, as an SQLite hub file or a .sql script.
//
//   hubgen --sysplexes 16 --enqplexes 8 --systems 4 --resources 200 --out big.db
//   hubgen --seed 7 --sql small.sql
//
// Exit status: 0 the hub was written, 1 it could not be, 2 bad usage.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "evolve.h"
#include "generator.h"
#include "pg_sink.h"
#include "writers.h"

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr int kUsage = 2;

// Counts the rows as they go by.
class RowCounter final : public hub::gen::RowSink {
 public:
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

}  // namespace

int main(int argc, char** argv) {
  hub::gen::Options o;
  std::string outPath, sqlPath;
  bool version = false;
  CLI::App app{"Generates a hub: PlexHubs, systems, enqplexes and contended resources of any size.", "hubgen"};
  app.footer(
      "A hub beyond the merge view's limits is written with a warning that names settings that fit.\n"
      "On a terminal a progress line is drawn; every run ends with one summary line.\n"
      "\n"
      "Exit status: 0 the hub was written; 1 it could not be written; 2 bad usage (an option, its value,\n"
      "or options that make no hub).");
  // The counts, each with the range its names leave room for: a value
  // outside it is refused by name and range before any conversion.
  using hub::gen::Options;
  const struct {
    const char* name;
    int Options::*field;
    int least, most;
    const char* help;
  } counts[] = {
      {"--sysplexes", &Options::sysplexes, 1, hub::gen::kMaxNumberedSysplexes,
       "Sysplexes, each with an online PlexHub"},
      {"--enqplexes", &Options::enqplexes, 1, hub::gen::kMaxNumberedEnqplexes,
       "Enqplexes; one of more than one sysplex is MIM managed"},
      {"--plexhubs-per-enqplex", &Options::plexhubsPerEnqplex, 0, hub::gen::kMaxNumberedSysplexes,
       "PlexHubs (sysplexes) in every enqplex; without it the sysplexes are dealt evenly"},
      {"--systems", &Options::systems, 1, hub::gen::kMaxNumberedSystems, "Systems per sysplex"},
      {"--resources", &Options::resources, 0, hub::gen::kMaxNumberedResources, "Contended resources per enqplex"},
      {"--owners", &Options::owners, 0, hub::gen::kMaxTasksPerResource, "Owners per resource"},
      {"--waiters", &Options::waiters, 0, hub::gen::kMaxTasksPerResource, "Waiters per resource"},
      {"--offline-plexhubs", &Options::offlinePlexhubs, 0, hub::gen::kMaxNumberedSysplexes,
       "Offline PlexHubs in the node directory"},
      {"--summary-rows", &Options::summaryRows, 0, hub::gen::kMaxNumberedSummaryRows,
       "Rows per PlexHub in MCFSTRCT, MDASD_SYS and XCF_GROUP; service classes (2 periods) in MSRVCLS"},
  };
  CLI::Option* perEnqplex = nullptr;
  for (const auto& c : counts) {
    CLI::Option* option = app.add_option(c.name, o.*c.field, c.help)
                              ->check([least = c.least, most = c.most](const std::string& value) -> std::string {
                                long long n = 0;
                                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                                if (ec == std::errc() && end == value.data() + value.size() && n >= least && n <= most)
                                  return "";
                                return "takes a whole number from " + std::to_string(least) + " to " +
                                       std::to_string(most) + ", not " + value;
                              });
    if (c.field != &Options::plexhubsPerEnqplex) option->capture_default_str();
    if (c.field == &Options::plexhubsPerEnqplex) perEnqplex = option;
  }
  app.add_option("--phase2-share", o.phase2Share,
                 "Share of the resources of an enqplex spanning sysplexes whose owners and waiters only the "
                 "systems report")
      ->capture_default_str();
  app.add_option("--seed", o.seed, "Seed: the same seed and options give the same hub")->capture_default_str();
  app.add_option("--out", outPath,
                 "SQLite hub file to write (replaced), or a PostgreSQL database (postgresql://... or "
                 "'host=... dbname=...': its hub tables are replaced, the rows sent with COPY)");
  app.add_option("--sql", sqlPath, ".sql script of INSERT statements to write; - for standard output");
  app.add_flag("--version", version, "Print the version");
  hub::gen::EvolveOptions evolve;
  auto* evolveOption = app.add_option("--evolve", evolve.everySeconds,
                                      "Rewrite the hub file --out (made first when missing) every SECONDS until "
                                      "stopped: contention appears, grows, moves and ends, deadlocks form and break")
                           ->type_name("SECONDS")
                           ->check(CLI::Range(0.0, 86400.0));
  app.add_option("--steps", evolve.steps, "With --evolve: stop after N steps")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->needs(evolveOption);
  auto* sysplexOption = app.get_option("--sysplexes");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help
  } catch (const CLI::ParseError& e) {
    // The option parser's own exit codes never leak: every option error is bad usage.
    std::fprintf(stderr, "hubgen: %s\nhubgen: --help lists the options\n", e.what());
    return kUsage;
  }
  if (version) {
    std::printf("hubgen %s\n", HUB_VERSION);
    return 0;
  }

  if (evolveOption->count()) {
    if (outPath.empty() || hub::server::isPostgresConninfo(outPath) || !sqlPath.empty()) {
      std::fprintf(stderr, "hubgen: --evolve rewrites an SQLite hub file: give it --out FILE alone\n");
      return kUsage;
    }
    evolve.hubFile = outPath;
    evolve.seed = o.seed;
    if (std::filesystem::exists(outPath)) return hub::gen::evolveMain(evolve);
  }
  if (outPath.empty() && sqlPath.empty()) {
    std::fprintf(stderr, "hubgen: give --out FILE, --sql FILE or both\n");
    return kUsage;
  }
  // --plexhubs-per-enqplex alone fixes the number of sysplexes.
  if (perEnqplex->count() && !sysplexOption->count()) o.sysplexes = o.enqplexes * o.plexhubsPerEnqplex;

  const hub::gen::Validation v = hub::gen::validate(o);
  for (const auto& w : v.warnings) std::fprintf(stderr, "hubgen: warning: %s\n", w.c_str());
  if (!v.ok()) {
    for (const auto& e : v.errors) std::fprintf(stderr, "hubgen: %s\n", e.c_str());
    return kUsage;
  }

  const bool onTerminal = isatty(fileno(stderr)) != 0;
  int shownPercent = -1;
  try {
    RowCounter counter;
    std::vector<hub::gen::RowSink*> sinks = {&counter};
    std::unique_ptr<hub::gen::SqliteHubWriter> db;
    std::unique_ptr<hub::gen::PostgresHubWriter> pg;
    std::unique_ptr<hub::gen::SqlScriptWriter> script;
    std::FILE* sqlFile = nullptr;
    if (!outPath.empty() && hub::server::isPostgresConninfo(outPath)) {
      pg = std::make_unique<hub::gen::PostgresHubWriter>(outPath);
      sinks.push_back(pg.get());
    } else if (!outPath.empty()) {
      db = std::make_unique<hub::gen::SqliteHubWriter>(outPath);
      sinks.push_back(db.get());
    }
    if (!sqlPath.empty()) {
      sqlFile = sqlPath == "-" ? stdout : std::fopen(sqlPath.c_str(), "wb");
      if (!sqlFile) {
        std::fprintf(stderr, "hubgen: cannot write %s: %s\n", sqlPath.c_str(), std::strerror(errno));
        return 1;
      }
      script = std::make_unique<hub::gen::SqlScriptWriter>(sqlFile, "Generated by " + hub::gen::describe(o));
      sinks.push_back(script.get());
    }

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
    hub::gen::generate(o, sinks, progress);
    if (db) db->finish();
    if (pg) pg->finish();
    // What the buffer still holds is written only now: a full disk shows here.
    if (sqlFile && (sqlFile == stdout ? std::fflush(stdout) != 0 || std::ferror(stdout) : std::fclose(sqlFile) != 0)) {
      std::fprintf(stderr, "hubgen: cannot write %s: %s\n", sqlPath == "-" ? "standard output" : sqlPath.c_str(),
                   std::strerror(errno != 0 ? errno : EIO));
      return 1;
    }
    if (onTerminal) std::fprintf(stderr, "\rhubgen: %lld rows (100%%)\n", static_cast<long long>(counter.rows));

    std::string files;
    if (!outPath.empty()) files = written(outPath);
    if (!sqlPath.empty())
      files += (files.empty() ? "" : " and ") + (sqlPath == "-" ? "standard output" : written(sqlPath));
    std::fprintf(stderr, "hubgen: %s: %lld rows, %d sysplexes, %d enqplexes, %lld resources\n", files.c_str(),
                 static_cast<long long>(counter.rows), o.sysplexes, o.enqplexes,
                 static_cast<long long>(o.enqplexes) * o.resources);
    if (evolveOption->count()) return hub::gen::evolveMain(evolve);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%shubgen: %s\n", onTerminal && shownPercent >= 0 ? "\n" : "", e.what());
    return 1;
  }
  return 0;
}
