#!/usr/bin/env bash
# Builds and runs the suite under the sanitizers, each build in its own
# folder beside build/:
#   asan  address and undefined-behaviour sanitizers (HUB_SANITIZE), the
#         whole ctest once, in build-asan/, the PostgreSQL and routes tests
#         included: two throw-away clusters run meanwhile, as in
#         scripts/pg-test.sh
#   tsan  the thread sanitizer (HUB_SANITIZE_THREAD), every test whose name
#         contains "Thread", in build-tsan/, which builds only the programs
#         those tests run (HUB_TSAN_TARGETS)
#
#   scripts/sanitize.sh [asan] [tsan]      (default: both)
#
# HUB_JOBS sets the parallel build and test jobs (default: one per
# processor).  Any sanitizer report fails the test that made it; both kinds
# run even when the first fails, and the script then exits 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${HUB_JOBS:-$(nproc)}
. "$top/scripts/pg-clusters.sh"
pg_folder=""
trap '[ -z "$pg_folder" ] || { pg_clusters_stop "$pg_folder"; rm -rf "$pg_folder"; }' EXIT
kinds=("$@")
status=0
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

say() { echo "sanitize: $*" >&2; }

for kind in "${kinds[@]}"; do
  case $kind in
    asan)
      build=${HUB_ASAN_BUILD_DIR:-$top/build-asan}
      say "address and undefined-behaviour sanitizers in $build"
      pg_install_if_missing
      HUB_BUILD_DIR=$build HUB_JOBS=$jobs HUB_CMAKE_ARGS="-DHUB_SANITIZE=ON -DHUB_BUILD_BENCHMARKS=OFF" \
        "$top/scripts/setup.sh"
      pg_folder=$(mktemp -d /tmp/hub-pg.XXXXXX)
      pg_clusters_start "$pg_folder" a b
      # Leaks are reported too; undefined behaviour stops the test that met it.
      #
      # The tests that reach PostgreSQL open libpq with dlopen, and with it
      # libraries that keep thread-local variables (GnuTLS's, through
      # libldap), so glibc allocates their blocks with malloc, that is from
      # the sanitizer's heap.  GCC 12's runtime, intercepting __tls_get_addr,
      # takes a block that lies 16 bytes past a page boundary for one laid
      # out by glibc 2.19 and reads its bounds from the 16 bytes before it:
      # heap garbage, a "range" of 2^40 bytes from address 0x800, which
      # LeakSanitizer's scan then faults on ("Tracer caught signal 11").
      # Whether a block lands there depends on the heap's layout, so it
      # strikes a few tests only (e2e-routes/plexviews/plexcfsv-skips-fetchrow).
      # Those tests run without the interception: the blocks stay ordinary
      # heap blocks, found through each thread's vector of them, so nothing
      # goes unscanned; only the wrong guess is gone.
      asan=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
      ubsan=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
      (cd "$build" && ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan \
        ctest --output-on-failure -j"$jobs" --timeout 1800 -LE postgresql) || status=1
      (cd "$build" && ASAN_OPTIONS=$asan:intercept_tls_get_addr=0 UBSAN_OPTIONS=$ubsan \
        ctest --output-on-failure -j"$jobs" --timeout 1800 -L postgresql) || status=1
      pg_clusters_stop "$pg_folder"
      rm -rf "$pg_folder"
      pg_folder=""
      ;;
    tsan)
      build=${HUB_TSAN_BUILD_DIR:-$top/build-tsan}
      say "thread sanitizer in $build"
      # Configured as setup.sh does, but only the thread tests' programs
      # (and what they load) are built.
      "$top/scripts/packages.sh"
      cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${HUB_BUILD_TYPE:-RelWithDebInfo} \
        -DHUB_SANITIZE_THREAD=ON -DHUB_BUILD_BENCHMARKS=OFF >/dev/null
      # shellcheck disable=SC2086
      cmake --build "$build" -j"$jobs" --target ${HUB_TSAN_TARGETS:-libs_test threads_test web_test}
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
