#!/usr/bin/env bash
# Builds and runs the suite under the sanitizers, each build in its own
# folder beside build/:
#   asan  address and undefined-behaviour sanitizers (HUB_SANITIZE), the
#         whole ctest, in build-asan/
#   tsan  the thread sanitizer (HUB_SANITIZE_THREAD), every test whose name
#         contains "Thread", in build-tsan/
#
#   scripts/sanitize.sh [asan] [tsan]      (default: both)
#
# HUB_JOBS sets the parallel build and test jobs (default: one per
# processor).  Any sanitizer report fails the test that made it; both kinds
# run even when the first fails, and the script then exits 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${HUB_JOBS:-$(nproc)}
kinds=("$@")
status=0
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

say() { echo "sanitize: $*" >&2; }

for kind in "${kinds[@]}"; do
  case $kind in
    asan)
      build=${HUB_ASAN_BUILD_DIR:-$top/build-asan}
      say "address and undefined-behaviour sanitizers in $build"
      HUB_BUILD_DIR=$build HUB_JOBS=$jobs HUB_CMAKE_ARGS="-DHUB_SANITIZE=ON -DHUB_BUILD_BENCHMARKS=OFF" \
        "$top/scripts/setup.sh"
      # Leaks are reported too; undefined behaviour stops the test that met it.
      (cd "$build" &&
        ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        ctest --output-on-failure -j"$jobs" --timeout 1800) || status=1
      ;;
    tsan)
      build=${HUB_TSAN_BUILD_DIR:-$top/build-tsan}
      say "thread sanitizer in $build"
      HUB_BUILD_DIR=$build HUB_JOBS=$jobs HUB_CMAKE_ARGS="-DHUB_SANITIZE_THREAD=ON -DHUB_BUILD_BENCHMARKS=OFF" \
        "$top/scripts/setup.sh"
      listed=$(cd "$build" && ctest -N -R Thread | sed -n 's/^Total Tests: //p')
      if [ "${listed:-0}" -eq 0 ]; then
        say "no test with \"Thread\" in its name: nothing to run under the thread sanitizer"
        [ -z "${HUB_REQUIRE_THREAD_TESTS:-}" ] || exit 1
        continue
      fi
      (cd "$build" &&
        TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp} \
        ctest --output-on-failure -j"$jobs" --timeout 1800 -R Thread) || status=1
      ;;
    *)
      say "unknown kind '$kind' (asan or tsan)"
      exit 2
      ;;
  esac
done
exit $status
