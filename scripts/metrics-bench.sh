#!/usr/bin/env bash
# The cost of a metrics scrape (cached and fresh) beside hubsql running the
# same statements, and the number of series, on the demo hub, a hub of
# 1,000 sysplexes and the largest hub the merge view accepts
# (bench/metrics_bench.py; the hubs stay in BUILD/hubs).
#
#   scripts/metrics-bench.sh [--build DIR] [--runs N] [--smoke]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-build.sh"
bench_build hubsql "$@"
cmake --build "$build" -j"${HUB_BUILD_JOBS:-6}" --target hubgen deliverables >/dev/null
exec /usr/bin/python3 "$top/bench/metrics_bench.py" --bin "$build/bin" --hubs "$build/hubs" --source "$top" "${args[@]}"
