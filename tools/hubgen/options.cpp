// options.cpp - hubgen's options, one row each, in --help's order.
#include "options.h"

#include <charconv>

namespace hub::gen {
namespace {

// A count: the row binding it to its field of the hub's options, taking
// the whole numbers its generated names leave room for.  A value outside
// them is refused by name and range before any conversion.
template <int Options::*Field>
OptionRow count(const char* names, int least, int most, const char* help, bool showDefault = true) {
  // A captureless lambda is enough for `add` because Field is a template argument, and the texts
  // come from the row handed back to it. `check` does run after this function has returned, so it
  // keeps its own copies of least and most. The same two bounds go into the manual text: the help
  // "Systems per sysplex" with bounds 1 and 32 would read "Systems per sysplex (1 to 32).", so
  // refusal and man page cannot drift apart. Since help becomes part of a roff entry here, it has
  // to be text that also reads correctly as roff.
  return {
      .names = names,
      .help = help,
      .add = [](CLI::App& app, Request& r,
                const OptionRow& row) { return app.add_option(row.names, r.hub.*Field, row.help); },
      .check = CLI::Validator(
          [least, most](const std::string& value) -> std::string {
            // Wider than the int bounds, so 3000000000 is read as itself and then found too large,
            // not wrapped into range.
            long long n = 0;
            // from_chars takes no leading blanks and no plus sign, and ignores the locale. It
            // stops at the first character it cannot use and reports no error for that: "12x"
            // yields 12 with `end` at the x. Empty text gives an error code, as does a number too
            // long for long long.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // An empty string is how a CLI11 validator accepts a value; any other text is the
            // error message. Comparing `end` with the end of the text is what turns away "12x" and
            // "1.5". With least 1, "0" and "-5" parse in full and fail on the range instead.
            if (ec == std::errc() && end == value.data() + value.size() && n >= least && n <= most) return "";
            return "takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) + ", not " +
                   value;
          },
          "", ""),
      .showDefault = showDefault,
      .argument = "N",
      .manual = std::string(help) + " (" + std::to_string(least) + " to " + std::to_string(most) + ").",
  };
}

// Rows bind their fields in three ways. count() serves int fields of Request::hub that need a
// range. optionValue and optionFlag take a pointer to a direct member of Request. A handwritten
// lambda reaches a field inside hub or evolve, since a member pointer cannot name a nested field
// such as hub.seed. Manual texts are roff, so a literal option dash is written as an escaped
// hyphen, doubled to "\\-" outside raw strings.
std::vector<OptionRow> makeTable() {
  using R = Request;
  // The vector copies its rows out of the braced list, so OptionRow must stay copyable. `needs`
  // refers to another row by its option string: renaming --evolve means changing the --steps row
  // as well.
  return {
      {.names = "-h,--help",
       .help = "Print this help message and exit",
       .add = [](CLI::App& app, R&, const OptionRow& row) { return app.set_help_flag(row.names, row.help); },
       .manual = "Lists the options and the exit statuses."},
      count<&Options::sysplexes>("--sysplexes", 1, kMaxNumberedSysplexes, "Sysplexes, each with an online PlexHub"),
      count<&Options::enqplexes>("--enqplexes", 1, kMaxNumberedEnqplexes,
                                 "Enqplexes; one of more than one sysplex is MIM managed"),
      // Without it the sysplexes are dealt evenly: its 0 is no default to show.
      count<&Options::plexhubsPerEnqplex>(
          "--plexhubs-per-enqplex", 0, kMaxNumberedSysplexes,
          "PlexHubs (sysplexes) in every enqplex; without it the sysplexes are dealt evenly", false),
      count<&Options::systems>("--systems", 1, kMaxNumberedSystems, "Systems per sysplex"),
      count<&Options::resources>("--resources", 0, kMaxNumberedResources, "Contended resources per enqplex"),
      count<&Options::owners>("--owners", 0, kMaxTasksPerResource, "Owners per resource"),
      count<&Options::waiters>("--waiters", 0, kMaxTasksPerResource, "Waiters per resource"),
      count<&Options::offlinePlexhubs>("--offline-plexhubs", 0, kMaxNumberedSysplexes,
                                       "Offline PlexHubs in the node directory"),
      count<&Options::summaryRows>(
          "--summary-rows", 0, kMaxNumberedSummaryRows,
          "Rows per PlexHub in MCFSTRCT, MDASD_SYS and XCF_GROUP; service classes (2 periods) in MSRVCLS"),
      {.names = "--phase2-share",
       .help = "Share of the resources of an enqplex spanning sysplexes whose owners and waiters only the "
               "systems report",
       .add = [](CLI::App& app, R& r,
                 const OptionRow& row) { return app.add_option(row.names, r.hub.phase2Share, row.help); },
       .showDefault = true,
       .argument = "S",
       .manual = R"roff(Share (0 to 1) of the resources of an enqplex spanning sysplexes whose owners
and waiters only the systems report.)roff"},
      {.names = "--seed",
       .help = "Seed: the same seed and options give the same hub",
       .add = [](CLI::App& app, R& r, const OptionRow& row) { return app.add_option(row.names, r.hub.seed, row.help); },
       .showDefault = true,
       .argument = "N",
       .manual = "The seed."},
      {.names = "--out",
       .help = "SQLite hub file to write (replaced), or a PostgreSQL database (postgresql://... or "
               "'host=... dbname=...': its hub tables are replaced, the rows sent with COPY)",
       .add = hub::cli::optionValue<&R::outPath>,
       .argument = "FILE",
       .manual = R"roff(The SQLite hub file to write (replaced; a folder is refused, never
replaced), or a PostgreSQL database named by a
libpq connection URI
.RB ( postgresql://... )
or a
.B "host=... dbname=..."
string: its hub tables are replaced and the rows sent with COPY, in one
transaction.)roff"},
      {.names = "--sql",
       .help = ".sql script of INSERT statements to write; - for standard output",
       .add = hub::cli::optionValue<&R::sqlPath>,
       .argument = "FILE",
       .manual = R"roff(The script to write;
.B \-
is standard output.)roff"},
      {.names = "--version",
       .help = "Print the version",
       .add = hub::cli::optionFlag<&R::version>,
       .manual = "Prints the version."},
      {.names = "--evolve",
       .help = "Rewrite the hub file --out (made first when missing) every SECONDS until stopped: contention "
               "appears, grows, moves and ends, deadlocks form and break",
       .add = [](CLI::App& app, R& r,
                 const OptionRow& row) { return app.add_option(row.names, r.evolve.everySeconds, row.help); },
       .typeName = "SECONDS",
       .check = CLI::Range(0.0, 86400.0),
       .argument = "SECONDS",
       .manual = R"roff(Rewrites the SQLite hub file of \-\-out (generated first when it is missing)
every SECONDS until SIGINT or SIGTERM: the global enqueues of its online
PlexHubs change, one transaction a step; contention appears, grows, moves
between systems and ends, and now and then two jobs deadlock until one is
cancelled.  The seed decides the steps.)roff"},
      {.names = "--steps",
       .help = "With --evolve: stop after N steps",
       .add = [](CLI::App& app, R& r,
                 const OptionRow& row) { return app.add_option(row.names, r.evolve.steps, row.help); },
       .typeName = "N",
       .check = CLI::PositiveNumber,
       .needs = {"--evolve"},
       .argument = "N",
       .manual = "With \\-\\-evolve: stop after N steps."},
  };
}

}  // namespace

const std::vector<OptionRow>& optionTable() {
  // Built on the first call and kept until the program exits, so the references handed out stay
  // valid and the parser and the manual read the same rows.
  static const std::vector<OptionRow> kOptions = makeTable();
  return kOptions;
}

// CLI11 keeps references to the bound fields and writes them while parsing, so `request` must
// outlive the parse and not be moved before it. No row writes evolving, sysplexesGiven or
// perEnqplexGiven; they have to be set separately after parsing.
void addOptions(CLI::App& app, Request& request) { hub::cli::addOptions(app, request, optionTable()); }

// The signature, a stream and nothing else, lets manual.cpp list this function in kSections next
// to the line it stands in for.
void writeOptionsManual(std::ostream& out) { hub::cli::writeOptionsManual(out, optionTable(), {""}); }

}  // namespace hub::gen
