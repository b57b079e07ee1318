#!/usr/bin/env bash
# Set up (packages, build) and run hubsql on the demo hub: without arguments
# every view table and the MENTRENQ report (hubsql --demo); any arguments go
# to hubsql instead.  Builds only what hubsql runs (hubsql, the deliverables
# and the libraries they load), and says nothing when that is up to date.
#
# --live [PORT]: the demo hub as a file that hubgen --evolve rewrites every
# 10 s, served (port 0: any free one, named at start) and recorded into a
# history beside it (build/live/); Ctrl-C stops both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
if [ "${1:-}" = --live ]; then
  HUB_QUIET_BUILD=1 "$top/scripts/setup.sh" hubsql deliverables hubgen >&2
  live=$build/live
  mkdir -p "$live"
  rm -f "$live"/hub.db* "$live"/history.db*
  python3 - "$top/hub/schema.sql" "$top/examples/demo-hub.sql" "$live/hub.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[3])
for path in sys.argv[1:3]:
    db.executescript(open(path).read())
db.commit()
PY
  "$build/bin/hubgen" --evolve 10 --seed "${HUB_LIVE_SEED:-1}" --out "$live/hub.db" 2>"$live/evolve.log" &
  evolver=$!
  trap 'kill $evolver 2>/dev/null || true' EXIT
  "$build/bin/hubsql" --serve "${2:-0}" --hub "$live/hub.db" --record --every 10 --history "$live/history.db"
  exit
fi
HUB_QUIET_BUILD=1 "$top/scripts/setup.sh" hubsql deliverables >&2
[ $# -gt 0 ] || set -- --demo
exec "$build/bin/hubsql" "$@"
