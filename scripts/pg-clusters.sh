#!/usr/bin/env bash
# Throw-away PostgreSQL clusters on Unix sockets, for the tests, the
# benchmarks and scripts/pg-local.sh.  Sourced:
#   . scripts/pg-clusters.sh
#   pg_clusters_start FOLDER NAME...   one cluster per NAME under FOLDER, each
#                                      started; HUB_PG_<NAME> holds its
#                                      connection string
#   pg_clusters_stop FOLDER            stops every cluster under FOLDER
#   pg_cluster_continue DATA           lets a stopped (SIGSTOP) cluster go on
#   pg_test_clusters_start FOLDER      the tests' clusters: a and b for every
#                                      test, frozen for the one that stops its
#                                      server (HUB_PG_FROZEN_DATA its folder)
#   pg_test_clusters_stop FOLDER       stops them, a frozen one too
# The server refuses to run as root: as root, the clusters belong to the user
# HUB_PG_USER (default hubpg), made when missing.  Clients connect as the
# database user "hub" without a password (trust on the socket only).

pg_bin() {
  local v
  for v in /usr/lib/postgresql/*/bin; do [ -x "$v/initdb" ] && echo "$v"; done | sort -V | tail -n 1
}

pg_install_if_missing() {
  if [ -n "$(pg_bin)" ] && command -v psql >/dev/null; then return 0; fi
  "$(dirname "${BASH_SOURCE[0]}")/packages.sh" postgresql postgresql-client libpq-dev
}

# Runs a command as the owner of the clusters.
pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "${HUB_PG_USER:-hubpg}" -- "$@"
  else
    "$@"
  fi
}

pg_clusters_start() {  # FOLDER NAME...
  local folder=$1 bin port name
  shift
  bin=$(pg_bin)
  if [ -z "$bin" ]; then
    echo "pg-clusters: no PostgreSQL server programs in /usr/lib/postgresql" >&2
    return 1
  fi
  if [ "$(id -u)" -eq 0 ] && ! id "${HUB_PG_USER:-hubpg}" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "${HUB_PG_USER:-hubpg}" || return 1
  fi
  mkdir -p "$folder" || return 1
  [ "$(id -u)" -eq 0 ] && chown "${HUB_PG_USER:-hubpg}" "$folder"
  chmod 755 "$folder"
  # Ports only name the sockets (no TCP): any free number will do.
  port=$((20000 + RANDOM % 20000))
  for name in "$@"; do
    port=$((port + 1))
    pg_as_owner "$bin/initdb" -D "$folder/$name" -U hub -A trust -E UTF8 --locale=C --no-sync >"$folder/$name.initdb.log" 2>&1 ||
      { cat "$folder/$name.initdb.log" >&2; return 1; }
    pg_as_owner "$bin/pg_ctl" -D "$folder/$name" -l "$folder/$name.log" -w -t 60 \
      -o "-c listen_addresses='' -k $folder -p $port -c fsync=off -c max_connections=200" start >/dev/null ||
      { cat "$folder/$name.log" >&2; return 1; }
    export "HUB_PG_${name^^}=host=$folder port=$port user=hub dbname=postgres"
  done
}

pg_cluster_continue() {  # DATA-FOLDER: SIGCONT to its postmaster and the postmaster's children
  local pid
  [ -f "$1/postmaster.pid" ] || return 0
  pid=$(head -n 1 "$1/postmaster.pid")
  [ -n "$pid" ] || return 0
  kill -CONT "$pid" $(ps -o pid= --ppid "$pid") 2>/dev/null
  return 0
}

pg_clusters_stop() {  # FOLDER
  local folder=$1 bin dir
  bin=$(pg_bin)
  for dir in "$folder"/*/; do
    [ -f "$dir/PG_VERSION" ] && pg_as_owner "$bin/pg_ctl" -D "$dir" -m immediate -w stop >/dev/null 2>&1
  done
  return 0
}

pg_test_clusters_start() {  # FOLDER
  pg_clusters_start "$1" a b frozen || return 1
  export HUB_PG_FROZEN_DATA="$1/frozen"
}

pg_test_clusters_stop() {  # FOLDER
  # The frozen-server test lets its cluster go on itself; should it have died
  # meanwhile, the cluster's processes go on here, so that they can stop.
  pg_cluster_continue "$1/frozen"
  pg_clusters_stop "$1"
}
