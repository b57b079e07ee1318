#!/usr/bin/env bash
# Installs what the native build needs (Debian packages, only the missing
# ones), configures and builds into build/.  Safe to run again.
#   scripts/setup.sh [TARGET...]   only those targets (and what they need)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}

# What it says (on standard error) is what it installed.
installed=$("$top/scripts/packages.sh" 2>&1 >/dev/null) || { echo "$installed" >&2; exit 1; }
[ -z "$installed" ] || echo "$installed" >&2

# HUB_CMAKE_ARGS: further configure options (a sanitizer build, say);
# HUB_JOBS: parallel build jobs (default: one per processor);
# HUB_QUIET_BUILD=1: no line for a target already up to date, so that a build
# with nothing to do prints nothing (errors and warnings are always shown).
# A tree configured before is not configured again unless options are given
# or packages were installed (the build configures itself again when a
# CMakeLists.txt changes): every configure stamps the deliverables' build
# record anew, and they would be rebuilt each time.
if [ ! -f "$build/CMakeCache.txt" ] || [ -n "$installed${HUB_CMAKE_ARGS:-}${HUB_BUILD_TYPE:-}" ]; then
  # shellcheck disable=SC2086
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${HUB_BUILD_TYPE:-RelWithDebInfo} ${HUB_CMAKE_ARGS:-} >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
if [ "${HUB_QUIET_BUILD:-0}" = 1 ]; then
  # The build's own exit status, whatever the filter does.
  set +o pipefail
  { cmake --build "$build" -j"${HUB_JOBS:-$(nproc)}" "${targets[@]}" 2>&1; echo "rc=$?" >"$build/.setup-rc"; } |
    grep --line-buffered -v -E '^\[ *[0-9]+%\] Built target |^ninja: no work to do|^Consolidate compiler generated dependencies' || true
  set -o pipefail
  rc=$(sed -n 's/^rc=//p' "$build/.setup-rc")
  rm -f "$build/.setup-rc"
  exit "${rc:-1}"
fi
cmake --build "$build" -j"${HUB_JOBS:-$(nproc)}" "${targets[@]}"
