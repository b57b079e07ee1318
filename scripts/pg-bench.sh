#!/usr/bin/env bash
# The stores benchmark: the seven views on the same generated hubs in an
# SQLite file, in PostgreSQL, and split across two PostgreSQL clusters by
# routes, and hubgen's write rates into both.  Starts two throw-away
# clusters (stopped at the end whatever happens), builds store_compare in
# its own Release folder (build-bench/) unless --build names one, and
# prints two Markdown tables.  Arguments after the options go to
# store_compare (--runs N, --smoke).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/pg-clusters.sh"
. "$top/scripts/bench-build.sh"
bench_build store_compare "$@"  # its packages include PostgreSQL

folder=$(mktemp -d /tmp/hub-pg-bench.XXXXXX)
cleanup() {
  pg_clusters_stop "$folder"
  rm -rf "$folder"
}
trap cleanup EXIT
pg_clusters_start "$folder" a b
"$build/bin/store_compare" --cluster-a "$HUB_PG_A" --cluster-b "$HUB_PG_B" "${args[@]}"
