#!/usr/bin/env bash
# Set up (packages, build) and run the whole native test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
