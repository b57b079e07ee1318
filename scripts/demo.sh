#!/usr/bin/env bash
# Set up (packages, build) and run hubsql on the demo hub; arguments go to hubsql.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" >&2
exec "${HUB_BUILD_DIR:-$top/build}/bin/hubsql" "$@"
