#!/usr/bin/env bash
# Builds the benchmarks (a Release build of its own, build-bench/) and prints
# one table: each job of the hub beside its baseline on the same generated
# hubs, with the ratio and the growth from size to size.
#
#   scripts/bench.sh                     every job at every size, medians of 5 runs
#   scripts/bench.sh --runs 9            more runs
#   scripts/bench.sh --only MENTRENQ     the jobs whose title holds MENTRENQ
#   scripts/bench.sh --smoke             the smallest sizes, one run (CI)
#   scripts/bench.sh --build build ...   use an existing build folder as it is configured
#
# The generated hubs stay in BUILD/hubs for profiling.  No figure is checked:
# the table is for reading.
#
# Figures of this round, each ratio's two sides alternating in one run, two
# runs of 7 each way (Release, 15 cores under a load of 7 to 15; "before" is
# the build of the commit this round started from, measured in the same
# minutes):
#
# | job                                          | before       | now          | goal   |
# |----------------------------------------------|--------------|--------------|--------|
# | MPLXCF in-process, 10,000 PlexHubs vs SQL    | 2.97-3.43x   | 1.90-2.41x   | <=1.8x |
# |   (job / baseline)                           | 44-45/13-15  | 29/12-15 ms  |        |
# | MPLXCF in-process, 1,000 PlexHubs vs SQL     | 3.65-3.80x   | 2.66-2.75x   |        |
# | MPLXCF as processes, 10,000 PlexHubs         | 2.13-2.76x   | 2.36-2.70x   |        |
# |   (job / baseline)                           | 56-61/20-29  | 46-54/20 ms  |        |
# | per-PlexHub growth 100 -> 10,000, in-process | 1.16-1.29x   | 1.31x        | <=1.2x |
# |   (the SQL baseline's own, same runs)        | 1.01-1.28x   | 1.22-1.49x   |        |
# | MPLXCF at 100,000 PlexHubs, hubsql           | -            | 0.30 s 79 MB | works  |
#
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-build.sh"
bench_build hub_compare "$@"
exec "$build/bin/hub_compare" --hubs "$build/hubs" "${args[@]}"
