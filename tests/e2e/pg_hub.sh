# Sourced by run_case.sh: the case's hub loaded into PostgreSQL.
#   HUB_E2E_STORE=postgresql  the whole hub in a fresh database of the cluster
#                             HUB_PG_A names
#   HUB_E2E_STORE=routes      the node directory and every other node's rows
#                             there; the rest of the agents' rows in a fresh
#                             database of the cluster HUB_PG_B names, reached
#                             by one route per node
# pg_hub_load HUBFILE HUBSQL sets `hub` to the connection string, and with
# routes writes the operator's route targets to `route_targets` (a file in
# $tmp); the databases are dropped by pg_hub_drop.

pg_dbs=()

pg_hub_drop() {
  local entry
  for entry in "${pg_dbs[@]}"; do
    psql "${entry%%|*}" -qAtc "DROP DATABASE IF EXISTS ${entry##*|} WITH (FORCE)" >/dev/null 2>&1
  done
}

# A fresh database on the cluster $1; prints its connection string.
pg_fresh_db() {
  local name
  name="e2e_$(date +%s%N)_$$_$RANDOM"
  psql "$1" -qAtc "CREATE DATABASE $name" >/dev/null || return 1
  pg_dbs+=("$1|$name")
  echo "$1 dbname=$name"
}

pg_hub_load() {  # HUBFILE HUBSQL
  local file=$1 hubsql=$2 a b tables t union routed
  a=$(pg_fresh_db "$HUB_PG_A") || return 1
  "$hubsql" --init-hub "$a" --hub "$file" || return 1
  hub=$a
  [ "$HUB_E2E_STORE" = routes ] || return 0
  b=$(pg_fresh_db "$HUB_PG_B") || return 1
  "$hubsql" --init-hub "$b" --hub "$file" || return 1
  route_targets=$tmp/route-targets
  echo "$b" >"$route_targets"
  tables=$(psql "$a" -qAtc "SELECT table_name FROM information_schema.columns
                            WHERE column_name = 'at_node' AND table_schema = current_schema() ORDER BY 1")
  union=""
  for t in $tables; do union+="${union:+ UNION }SELECT rtrim(at_node) AS node FROM $t"; done
  # Every second node (in name order) moves to B; a name holding '*' would
  # be a pattern, so it stays.
  routed="SELECT node FROM (SELECT node, row_number() OVER (ORDER BY node) AS n FROM ($union) AS u
          WHERE node IS NOT NULL AND node NOT LIKE '%*%' GROUP BY node) AS r WHERE n % 2 = 0"
  psql "$b" -qAt -v ON_ERROR_STOP=1 >/dev/null <<SQL || return 1
CREATE TABLE moved AS $routed;
$(for t in $tables; do echo "DELETE FROM $t WHERE at_node IS NULL OR rtrim(at_node) NOT IN (SELECT node FROM moved);"; done)
DELETE FROM inodests;
SQL
  psql "$a" -qAt -v ON_ERROR_STOP=1 -v target="$b" >/dev/null <<SQL || return 1
CREATE TEMP TABLE moved AS $routed;
$(for t in $tables; do echo "DELETE FROM $t WHERE rtrim(at_node) IN (SELECT node FROM moved);"; done)
INSERT INTO hub_routes (pattern, target) SELECT node, :'target' FROM moved ORDER BY node;
SQL
}
