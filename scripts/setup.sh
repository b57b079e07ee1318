#!/usr/bin/env bash
# Installs what the native build needs (Debian packages, only the missing
# ones), configures and builds into build/.  Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}

"$top/scripts/packages.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${HUB_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" -j"$(nproc)"
