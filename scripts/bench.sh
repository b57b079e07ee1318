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
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-build.sh"
bench_build hub_compare "$@"
exec "$build/bin/hub_compare" --hubs "$build/hubs" "${args[@]}"
