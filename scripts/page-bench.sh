#!/usr/bin/env bash
# The live page's first draw and memory in headless Chromium on the largest
# hub the merge view accepts and on a 1,000-sysplex hub: one table, medians
# of --runs loads (default 5), each in a fresh browser.  No figure is checked.
#
#   scripts/page-bench.sh [--build DIR] [--runs N] [--out DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/build-option.sh"
"$top/scripts/packages.sh" chromium chromium-driver python3-selenium
hub_build_ready
exec /usr/bin/python3 "$top/bench/page_bench.py" --hubsql "$build/bin/hubsql" "$@"
