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
# | job                                          | before       | now          | this round   | goal   |
# |----------------------------------------------|--------------|--------------|--------------|--------|
# | MPLXCF in-process, 10,000 PlexHubs vs SQL    | 2.97-3.43x   | 1.90-2.41x   | 1.83-2.01x   | <=1.8x |
# |   (job / baseline)                           | 44-45/13-15  | 29/12-15 ms  | 23-24/12 ms  |        |
# | MPLXCF in-process, 1,000 PlexHubs vs SQL     | 3.65-3.80x   | 2.66-2.75x   | 2.45-2.51x   |        |
# | MPLXCF as processes, 10,000 PlexHubs         | 2.13-2.76x   | 2.36-2.70x   | 2.14-2.24x   |        |
# |   (job / baseline)                           | 56-61/20-29  | 46-54/20 ms  | 42/19-20 ms  |        |
# | per-PlexHub growth 100 -> 10,000, in-process | 1.16-1.29x   | 1.31x        | 1.13-1.20x   | <=1.2x |
# |   (the SQL baseline's own, same runs)        | 1.01-1.28x   | 1.22-1.49x   | 1.19-1.23x   |        |
# | peak memory, MPLXCF at 10,000 PlexHubs       | -            | -            | 12.5 MB      |        |
# | MPLXCF at 100,000 PlexHubs, hubsql           | -            | 0.30 s 79 MB | -            | works  |
# | MPLXCF at 49,999 PlexHubs, hubsql            | -            | -            | 0.16 s 43 MB |        |
#
# "This round": three runs of 5 each way, alternated in the same minutes
# with the build this round started from, which gave 2.11-2.15x (25-26/12 ms)
# in-process and 2.33-2.40x as processes at 10,000 PlexHubs, 2.44-2.72x at
# 1,000, 16.3 MB peak at 10,000 and 0.17 s 50 MB at 49,999.  In
# instructions (callgrind, a query after the first, 10,000 PlexHubs): 290 M
# -> 259 M against 128 M for the baseline; SQLite's own work for the node
# scan and the statement of each PlexHub (its step, its reset) is about
# 130 M of what remains.
#
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-build.sh"
bench_build hub_compare "$@"
exec "$build/bin/hub_compare" --hubs "$build/hubs" "${args[@]}"
