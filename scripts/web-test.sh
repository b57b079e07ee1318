#!/usr/bin/env bash
# The live page in a real browser: installs headless Chromium, its driver and
# Python's Selenium from Debian's packages (only the missing ones), then runs
# tests/web/browser_test.py against the build's hubsql.  The screenshots go
# to BUILD/web-screenshots (copies of them are doc/images/web-*.png).
#
#   scripts/web-test.sh [--build DIR] [unittest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/build-option.sh"

"$top/scripts/packages.sh" chromium chromium-driver python3-selenium
hub_build_ready

# Debian's Python, where python3-selenium is installed, whatever python3 is first on PATH.
timeout 300 /usr/bin/python3 "$top/tests/web/browser_test.py" --hubsql "$build/bin/hubsql" --source "$top" \
  --out "$build/web-screenshots" "$@"
# The page's history parts (hubsql --serve --history), on a history of their own.
timeout 300 /usr/bin/python3 "$top/tests/web/history_browser_test.py" --hubsql "$build/bin/hubsql" --source "$top" \
  --out "$build/web-screenshots" "$@"
