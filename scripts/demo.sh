#!/usr/bin/env bash
# Set up (packages, build) and run hubsql on the demo hub: without arguments
# every view table and the MENTRENQ report (hubsql --demo); any arguments go
# to hubsql instead.  Builds only what hubsql runs (hubsql, the deliverables
# and the libraries they load), and says nothing when that is up to date.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
HUB_QUIET_BUILD=1 "$top/scripts/setup.sh" hubsql deliverables >&2
[ $# -gt 0 ] || set -- --demo
exec "${HUB_BUILD_DIR:-$top/build}/bin/hubsql" "$@"
