#!/usr/bin/env bash
# Installs what the native build needs (Debian packages, only the missing
# ones), configures and builds into build/.  Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_BUILD_DIR:-$top/build}

packages=(cmake g++ make pkg-config libsqlite3-dev sqlite3 libgtest-dev libgmock-dev googletest
          libbenchmark-dev libcli11-dev nlohmann-json3-dev clang-format libedit-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# HUB_CMAKE_ARGS: further configure options (a sanitizer build, say);
# HUB_JOBS: parallel build jobs (default: one per processor).
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${HUB_BUILD_TYPE:-RelWithDebInfo} ${HUB_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"${HUB_JOBS:-$(nproc)}"
