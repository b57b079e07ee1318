#!/usr/bin/env bash
# Set up (packages, build) and run the whole native test suite, the tests on
# PostgreSQL hubs included: two throw-away clusters are started for them (as
# scripts/pg-test.sh does) and stopped whatever happens, unless HUB_PG_A and
# HUB_PG_B name running ones already.  Where no cluster can be started, one
# line says why and the rest of the suite runs.  HUB_JOBS: parallel tests
# (default: one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
. "$top/scripts/pg-clusters.sh"
"$top/scripts/setup.sh"

skip_pg=""
if [ -z "${HUB_PG_A:-}" ] || [ -z "${HUB_PG_B:-}" ]; then
  folder=$(mktemp -d /tmp/hub-pg.XXXXXX)
  cleanup() {
    pg_test_clusters_stop "$folder"
    rm -rf "$folder"
  }
  trap cleanup EXIT
  if ! pg_install_if_missing >"$folder/install.log" 2>&1; then
    skip_pg="PostgreSQL could not be installed ($(tail -n 1 "$folder/install.log"))"
  elif ! pg_test_clusters_start "$folder" 2>"$folder/start.log"; then
    skip_pg="no throw-away cluster would start ($(tail -n 1 "$folder/start.log"))"
  fi
fi
cd "$build"
if [ -n "$skip_pg" ]; then
  echo "test.sh: the PostgreSQL tests did not run: $skip_pg" >&2
  ctest --output-on-failure -j"${HUB_JOBS:-$(nproc)}" --timeout 600 -LE postgresql
else
  ctest --output-on-failure -j"${HUB_JOBS:-$(nproc)}" --timeout 600
fi
