#!/usr/bin/env bash
# What one statement of a view query costs on a PostgreSQL hub on a Unix
# socket, beside the same hub as an SQLite file (bench/pg_statements.cpp):
# starts a throw-away cluster (stopped at the end whatever happens), builds
# pg_statements in its own Release folder (build-bench/) unless --build names
# one, and prints a Markdown table.  With --baseline DIR (the build folder of
# another version, pg_statements built there), the two versions' tables
# alternate, --rounds N times each (default 3), on the same cluster: before
# and after in one run.  Arguments after the options go to pg_statements
# (--runs N, --smoke, --only NAME).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/pg-clusters.sh"
. "$top/scripts/bench-build.sh"
baseline="" rounds=3 rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done
bench_build pg_statements "${rest[@]}"
if [ -n "$baseline" ] && [ ! -x "$baseline/bin/pg_statements" ]; then
  echo "pg-statement-bench: no bin/pg_statements in $baseline" >&2
  exit 1
fi

folder=$(mktemp -d /tmp/hub-pg-stmt.XXXXXX)
cleanup() {
  pg_clusters_stop "$folder"
  rm -rf "$folder"
}
trap cleanup EXIT
pg_clusters_start "$folder" a
if [ -z "$baseline" ]; then
  "$build/bin/pg_statements" --cluster "$HUB_PG_A" "${args[@]}"
  exit 0
fi
for ((r = 1; r <= rounds; r++)); do
  for side in baseline this; do
    if [ "$side" = baseline ]; then program=$baseline/bin/pg_statements; else program=$build/bin/pg_statements; fi
    echo "$side ($program), round $r:"
    "$program" --cluster "$HUB_PG_A" "${args[@]}"
    echo
  done
done
