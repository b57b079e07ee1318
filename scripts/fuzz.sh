#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build-fuzz/) and runs each
# for a bounded time:
#   dialect     the dialect translator
#   hubscript   opening a hub script through the server
#   predicates  MENTRENQ queries with random index predicates
#
#   scripts/fuzz.sh [TARGET...]          (default: all three)
#
# HUB_FUZZ_SECONDS sets the time per target (default 60); HUB_JOBS the build
# jobs.  The seed corpora are tests/fuzz/corpus/<target>/ (hub scripts: the
# project's own hubs, examples and end-to-end cases); what a run adds is
# kept in build-fuzz/corpus/<target>/ for the next run.  A run goes on past
# a finding, so that it counts its executions and collects every finding:
# each is kept in build-fuzz/findings/<target>/, shown with its message and
# the command that reproduces it, and makes the script exit 1.  Prints one
# line per target with its executions.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${HUB_FUZZ_SECONDS:-60}
jobs=${HUB_JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dialect hubscript predicates)

say() { echo "fuzz: $*" >&2; }

# ---- packages: Debian's clang and its runtimes (libFuzzer, the sanitizers) --
"$top/scripts/packages.sh" clang-14 libclang-rt-14-dev llvm-14 cmake make pkg-config libsqlite3-dev libgtest-dev \
  libgmock-dev nlohmann-json3-dev

# ---- build ------------------------------------------------------------------
CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUB_FUZZ=ON \
  -DHUB_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}"

# The deliverables share the fuzz program's sanitizer runtime, which must be
# the first library of the process.
runtime=$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so)
export LD_PRELOAD=$runtime
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH=$symbolizer

# ---- runs -------------------------------------------------------------------
total_findings=0
summary=()
for t in "${targets[@]}"; do
  program=$build/bin/fuzz_$t
  seeds=$top/tests/fuzz/corpus/$t
  if [ "$t" = hubscript ]; then
    # Hub scripts are seeded with the project's own hubs, copied as they are now.
    seeds=$build/seeds/hubscript
    rm -rf "$seeds"
    mkdir -p "$seeds"
    for f in "$top"/examples/*.sql "$top"/tests/e2e/hubs/*.sql "$top"/tests/e2e/cases/*/*/hub.sql "$top"/tests/sweeps/*.sql; do
      [ -f "$f" ] && cp "$f" "$seeds/$(echo "${f#"$top"/}" | tr / _)"
    done
  fi
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  log=$build/fuzz-$t.log
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  extra=()
  [ "$t" != hubscript ] || extra+=(-max_len=8192)
  # Runs in a scratch folder of its own: libFuzzer's fork mode works there,
  # and a hub script's ATTACH would write there.
  work=$build/work-$t
  rm -rf "$work"
  mkdir -p "$work"
  say "$t: ${seconds} s"
  (cd "$work" && "$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 \
      -max_total_time="$seconds" -artifact_prefix="$findings/" "${extra[@]}" "$corpus" "$seeds") >"$log" 2>&1 || true
  executions=$(sed -nE 's/^#([0-9]+):.*/\1/p' "$log" | tail -n1)
  n=$(find "$findings" -type f | wc -l)
  total_findings=$((total_findings + n))
  summary+=("$t: ${executions:-0} executions in ${seconds} s, $n findings")
  for f in "$findings"/*; do
    [ -f "$f" ] || continue
    echo "FINDING $t: $(basename "$f")"
    (cd "$work" && "$program" -timeout=10 "$f" 2>&1 || true) |
      grep -E '^(fuzz_[a-z]+:|  [^ ]|==[0-9]+==ERROR|.*runtime error|ALARM)' | grep -v Combine | head -n 12 | sed 's/^/  /'
    echo "  reproduce: LD_PRELOAD=$runtime $program $f"
  done
done
for line in "${summary[@]}"; do echo "fuzz: $line"; done
[ "$total_findings" -eq 0 ]
