#!/usr/bin/env bash
# What one statement of a view query costs on a PostgreSQL hub on a Unix
# socket, beside the same hub as an SQLite file (bench/pg_statements.cpp):
# starts a throw-away cluster (stopped at the end whatever happens), builds
# pg_statements in its own Release folder (build-bench/) unless --build names
# one, and prints a Markdown table.  Arguments after the options go to
# pg_statements (--runs N, --smoke).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/pg-clusters.sh"
. "$top/scripts/bench-build.sh"
bench_build pg_statements "$@"

folder=$(mktemp -d /tmp/hub-pg-stmt.XXXXXX)
cleanup() {
  pg_clusters_stop "$folder"
  rm -rf "$folder"
}
trap cleanup EXIT
pg_clusters_start "$folder" a
"$build/bin/pg_statements" --cluster "$HUB_PG_A" "${args[@]}"
