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
build=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
. "$top/scripts/pg-clusters.sh"
pg_install_if_missing
"$top/scripts/packages.sh"
if [ -z "$build" ]; then
  build=$top/build-bench
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHUB_BUILD_TESTS=OFF -DHUB_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" -j"${HUB_BUILD_JOBS:-6}" --target store_compare >/dev/null

folder=$(mktemp -d /tmp/hub-pg-bench.XXXXXX)
cleanup() {
  pg_clusters_stop "$folder"
  rm -rf "$folder"
}
trap cleanup EXIT
pg_clusters_start "$folder" a b
"$build/bin/store_compare" --cluster-a "$HUB_PG_A" --cluster-b "$HUB_PG_B" "${args[@]}"
