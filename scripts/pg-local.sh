#!/usr/bin/env bash
# A local PostgreSQL server for trying a PostgreSQL hub (the README's tour):
#   scripts/pg-local.sh start    starts it (once) in .pg-local/, makes the
#                                database "hub" holding the demo hub, and
#                                prints the --hub connection string
#   scripts/pg-local.sh stop     stops it
# The server listens on a Unix socket in that folder only, without passwords.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
folder=${HUB_PG_LOCAL_DIR:-$top/.pg-local}
. "$top/scripts/pg-clusters.sh"

case "${1:-start}" in
  start)
    pg_install_if_missing
    if [ -f "$folder/conninfo" ] && psql "$(cat "$folder/conninfo")" -qAtc "SELECT 1" >/dev/null 2>&1; then
      cat "$folder/conninfo"
      exit 0
    fi
    pg_clusters_stop "$folder"
    rm -rf "$folder"
    [ -x "$build/bin/hubsql" ] || "$top/scripts/setup.sh" >&2
    pg_clusters_start "$folder" local
    psql "$HUB_PG_LOCAL" -qc "CREATE DATABASE hub" >/dev/null
    conninfo="${HUB_PG_LOCAL% dbname=postgres} dbname=hub"
    "$build/bin/hubsql" --init-hub "$conninfo" --hub "$top/examples/demo-hub.sql"
    echo "$conninfo" > "$folder/conninfo"
    echo "$conninfo"
    ;;
  stop)
    pg_clusters_stop "$folder"
    ;;
  *)
    echo "usage: scripts/pg-local.sh start|stop" >&2
    exit 2
    ;;
esac
