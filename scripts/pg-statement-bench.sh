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
#
# With --sessions, whole hubsql runs instead (what a session's start costs
# beside the statements): SELECT 1, MPLXCF and ENQCHAINS on a generated
# 16-sysplex hub, as an SQLite file and copied into the cluster, best and
# median of --rounds runs (default 7); with --baseline, that build's hubsql
# alternates with this one's, run for run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/pg-clusters.sh"
. "$top/scripts/bench-build.sh"
baseline="" rounds="" sessions=0 rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sessions) sessions=1; shift ;;
    *) rest+=("$1"); shift ;;
  esac
done

if [ "$sessions" = 1 ]; then
  bench_build hubsql "${rest[@]}"
  cmake --build "$build" -j"${HUB_BUILD_JOBS:-6}" --target hubgen deliverables >/dev/null
  if [ -n "$baseline" ] && [ ! -x "$baseline/bin/hubsql" ]; then
    echo "pg-statement-bench: no bin/hubsql in $baseline" >&2
    exit 1
  fi
  folder=$(mktemp -d /tmp/hub-pg-sessions.XXXXXX)
  chmod 755 "$folder"
  trap 'pg_clusters_stop "$folder"; rm -rf "$folder"' EXIT
  pg_clusters_start "$folder" s
  "$build/bin/hubgen" --sysplexes 16 --enqplexes 8 --resources 100 --seed 42 --out "$folder/hub.db" >/dev/null
  "$build/bin/hubsql" --init-hub "$HUB_PG_S" --hub "$folder/hub.db" >/dev/null
  programs=("$build/bin/hubsql")
  [ -z "$baseline" ] || programs=("$baseline/bin/hubsql" "$build/bin/hubsql")
  echo "| query | hub | hubsql | best | median |"
  echo "|---|---|---|---|---|"
  for q in "SELECT 1" "SELECT count(*) FROM MPLXCF" "SELECT count(*) FROM ENQCHAINS"; do
    for hub in "$folder/hub.db" "$HUB_PG_S"; do
      declare -A times=()
      for ((r = 1; r <= ${rounds:-7}; r++)); do
        for p in "${programs[@]}"; do
          start=$(date +%s%N)
          "$p" --hub "$hub" -c "$q" >/dev/null
          times[$p]+="$(( ($(date +%s%N) - start) / 1000 )) "
        done
      done
      for p in "${programs[@]}"; do
        # shellcheck disable=SC2086
        mapfile -t sorted < <(printf '%s\n' ${times[$p]} | sort -n)
        printf '| %s | %s | %s | %.1f ms | %.1f ms |\n' "$q" "$([ "$hub" = "$HUB_PG_S" ] && echo PostgreSQL || echo SQLite)" \
          "$p" "$(echo "${sorted[0]} / 1000" | bc -l)" "$(echo "${sorted[$(( ${#sorted[@]} / 2 ))]} / 1000" | bc -l)"
      done
      unset times
    done
  done
  exit 0
fi

rounds=${rounds:-3}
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
