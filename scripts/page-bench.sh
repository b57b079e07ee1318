#!/usr/bin/env bash
# The live page's first draw and memory in headless Chromium on the largest
# hub the merge view accepts and on a 1,000-sysplex hub: one table, medians
# of --runs loads (default 5), each in a fresh browser.  No figure is checked.
#
#   scripts/page-bench.sh [--build DIR] [--runs N] [--out DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi
"$top/scripts/packages.sh" chromium chromium-driver python3-selenium
[ -x "$build/bin/hubsql" ] || HUB_BUILD_DIR=$build "$top/scripts/setup.sh"
exec /usr/bin/python3 "$top/bench/page_bench.py" --hubsql "$build/bin/hubsql" "$@"
