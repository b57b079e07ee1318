#!/usr/bin/env bash
# Set up (packages, build) and run hubsql on the demo hub: without arguments
# every view table and the MENTRENQ report (hubsql --demo); any arguments go
# to hubsql instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" >&2
[ $# -gt 0 ] || set -- --demo
exec "${HUB_BUILD_DIR:-$top/build}/bin/hubsql" "$@"
