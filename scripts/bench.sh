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
# Figures of this round, each ratio's two sides alternating in one run, three
# runs of 5 each way (Release, 15 cores under a load of 6 to 15; "before" is
# the build of the commit this round started from, measured in the same
# minutes):
#
# | job                                          | before       | now          | this round   | goal   |
# |----------------------------------------------|--------------|--------------|--------------|--------|
# | MPLXCF in-process, 10,000 PlexHubs vs SQL    | 2.97-3.43x   | 1.90-2.41x   | 1.70-1.90x   | <=1.8x |
# |   (job / baseline)                           | 44-45/13-15  | 29/12-15 ms  | 20-22/11-12  |        |
# | MPLXCF in-process, 1,000 PlexHubs vs SQL     | 3.65-3.80x   | 2.66-2.75x   | 2.41-2.43x   |        |
# | MPLXCF as processes, 10,000 PlexHubs         | 2.13-2.76x   | 2.36-2.70x   | 2.08-2.13x   |        |
# |   (job / baseline)                           | 56-61/20-29  | 46-54/20 ms  | 37-40/18-19  |        |
# | per-PlexHub growth 100 -> 10,000, in-process | 1.16-1.29x   | 1.31x        | 1.11-1.16x   | <=1.2x |
# |   (the SQL baseline's own, same runs)        | 1.01-1.28x   | 1.22-1.49x   | 1.17-1.30x   |        |
# | peak memory, MPLXCF at 10,000 PlexHubs       | -            | -            | 12.7-12.8 MB |        |
# | MPLXCF at 100,000 PlexHubs, hubsql           | -            | 0.30 s 79 MB | -            | works  |
# | MPLXCF at 49,999 PlexHubs, hubsql            | -            | -            | -            |        |
#
# "This round": alternated in the same minutes with the build of the round's
# earlier steps (which had measured 1.83-2.01x, 23-24/12 ms, in-process and
# 2.14-2.24x as processes at 10,000 PlexHubs, 2.45-2.51x at 1,000, 12.5 MB
# peak at 10,000 and 0.16 s 43 MB at 49,999 against the round's start); in
# these runs it gave 1.93-1.95x (21-22/11-12 ms) in-process and 2.12-2.19x
# as processes at 10,000, 2.47-2.54x at 1,000.  The 1.70x is one run whose
# baseline was slow (11.8 ms); the others were 1.90x.  In instructions
# (callgrind, a query after the first, SQLite's memory statistics off):
# MPLXCF at 10,000 PlexHubs 259 M -> 246 M against 128 M for the baseline,
# at 1,000 24.6 M -> 23.2 M; MPLXGRS 247 M -> 235 M, MPLXWLM 295 M -> 280 M.
# Of MPLXCF's 246 M, SQLite's own work is 141 M (the baseline's whole
# statement is 128 M): each PlexHub's statement opens, seeks and closes two
# cursors, and its reset frees the registers of its text columns and
# cursors that the next run allocates again (50,000 pairs of malloc and
# free; the system's library is built without lookaside memory).  The
# host's ~105 M is spread thin: the view's own code 17 M, fetching 23 M
# (reading columns 9 M, checking them 4 M), handing view columns to SQLite
# 13 M, plan and request objects 25 M, the translation cache 5 M.
#
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-build.sh"
bench_build hub_compare "$@"
exec "$build/bin/hub_compare" --hubs "$build/hubs" "${args[@]}"
