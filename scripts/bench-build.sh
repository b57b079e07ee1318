# Sourced by the benchmark scripts, with `top` set:
#   bench_build TARGET "$@"
# installs the packages, builds TARGET and sets `build` (the folder) and
# `args` (the arguments left).  --build DIR names a configured build folder
# to use as it is; without it the build is a Release folder of its own,
# build-bench/.
bench_build() {
  local target=$1
  shift
  build=""
  args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --build) build=$(cd "$2" && pwd); shift 2 ;;
      *) args+=("$1"); shift ;;
    esac
  done
  "$top/scripts/packages.sh"
  if [ -z "$build" ]; then
    build=$top/build-bench
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHUB_BUILD_TESTS=OFF -DHUB_SANITIZE=OFF >/dev/null
  fi
  cmake --build "$build" -j"${HUB_BUILD_JOBS:-6}" --target "$target" >/dev/null
}
