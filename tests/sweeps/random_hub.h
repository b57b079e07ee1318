// random_hub.h - random hub configurations at and around the views' limits.
//
// A seed gives one hub script, the same on every platform: enqplexes (up to
// nine, MIM managed or plain, the default one, names of eight characters
// and of nine), PlexHubs (up to nine in an enqplex, blank, cut and quoted
// sysplex names, through-nodes of exactly 32 characters, offline ones),
// systems (up to 65 in an enqplex, blank, null, quoted and repeated names,
// missing and offline W nodes), the six summary tables with nulls, and
// contended resources whose owners and waiters the PlexHubs report, the
// systems report (phase II adds them), or both (phase II repeats them or is
// not asked).  Sometimes the resources of an enqplex need more than one
// phase II statement per system.
//
// Beside the script it tells what the views must make of it whatever the
// data: the through-nodes of the online PlexHubs, and whether the enqplex
// configuration is one the merge view accepts, decided by a model of its
// rules of its own (the PlexHubs and systems in use are counted by name, a
// blank name like any other).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sweeps {

struct RandomHub {
  uint64_t seed = 0;
  std::string script;                     // INSERT statements
  std::vector<std::string> plexhubThrus;  // THRUNODE of each online PlexHub, in node directory order
  bool configValid = true;                // MENTRENQ answers rather than abandoning the query
  std::string configError;                // why not, when not
  std::string shape;                      // what the seed made: "3 enqplexes, 5 PlexHubs, ..."
  bool blankNames = false;                // a PlexHub or system of a blank name
};

RandomHub makeRandomHub(uint64_t seed);

}  // namespace sweeps
