#!/usr/bin/env bash
# Installs what the native build needs (Debian packages, only the missing
# ones), configures and builds into build/.  Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}

"$top/scripts/packages.sh"

# HUB_CMAKE_ARGS: further configure options (a sanitizer build, say);
# HUB_JOBS: parallel build jobs (default: one per processor).
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${HUB_BUILD_TYPE:-RelWithDebInfo} ${HUB_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"${HUB_JOBS:-$(nproc)}"
