# Sourced by the test scripts, with `top` set, before they read their own
# options:
#   . "$top/scripts/build-option.sh"
# sets `build`: the folder a leading --build DIR names (taken off the
# script's arguments), else $HUB_BUILD_DIR, else build/ of the tree.
# hub_build_ready then configures and builds that folder when it holds no
# hubsql yet.
build=${HUB_BUILD_DIR:-$top/build}
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
fi

hub_build_ready() {
  [ -x "$build/bin/hubsql" ] || HUB_BUILD_DIR=$build "$top/scripts/setup.sh"
}
