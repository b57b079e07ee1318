#!/usr/bin/env bash
# The tests against real PostgreSQL servers (ctest label postgresql): installs
# PostgreSQL when missing, starts two throw-away clusters on Unix sockets in
# a temporary folder, runs the tests with HUB_PG_A and HUB_PG_B naming them,
# and stops the clusters whatever happens.  Builds first (scripts/setup.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
. "$top/scripts/pg-clusters.sh"

pg_install_if_missing
"$top/scripts/setup.sh"

folder=$(mktemp -d /tmp/hub-pg.XXXXXX)
cleanup() {
  pg_test_clusters_stop "$folder"
  rm -rf "$folder"
}
trap cleanup EXIT
pg_test_clusters_start "$folder"
cd "$build"
# HUB_PG_CTEST_DONE=1: scripts/test.sh ran these tests already (CI), only the
# steps below remain.
if [ "${HUB_PG_CTEST_DONE:-0}" != 1 ]; then
  ctest --output-on-failure -L postgresql -j"$(nproc)" --timeout 300
fi
# The stores benchmark once at its smallest sizes (a smoke test: no figure is checked).
if [ -x "$build/bin/store_compare" ]; then
  "$build/bin/store_compare" --cluster-a "$HUB_PG_A" --cluster-b "$HUB_PG_B" --smoke
fi
# The per-statement benchmark likewise: it fails when the PostgreSQL hub's
# rows or statement counts differ from the same hub's as an SQLite file.
if [ -x "$build/bin/pg_statements" ]; then
  "$build/bin/pg_statements" --cluster "$HUB_PG_A" --smoke
fi
