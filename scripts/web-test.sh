#!/usr/bin/env bash
# The live page in a real browser: installs headless Chromium, its driver and
# Python's Selenium from Debian's packages (only the missing ones), then runs
# tests/web/browser_test.py against the build's hubsql.  The screenshots go
# to BUILD/web-screenshots (copies of them are doc/images/web-*.png).
#
#   scripts/web-test.sh [--build DIR] [unittest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi

"$top/scripts/packages.sh" chromium chromium-driver python3-selenium
[ -x "$build/bin/hubsql" ] || HUB_BUILD_DIR=$build "$top/scripts/setup.sh"

# Debian's Python, where python3-selenium is installed, whatever python3 is first on PATH.
timeout 300 /usr/bin/python3 "$top/tests/web/browser_test.py" --hubsql "$build/bin/hubsql" --source "$top" \
  --out "$build/web-screenshots" "$@"
# The page's history parts (hubsql --serve --history), on a history of their own.
timeout 300 /usr/bin/python3 "$top/tests/web/history_browser_test.py" --hubsql "$build/bin/hubsql" --source "$top" \
  --out "$build/web-screenshots" "$@"
