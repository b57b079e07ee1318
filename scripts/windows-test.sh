#!/usr/bin/env bash
# Builds the Windows i386 programs and DLLs with MinGW and runs the shared
# end-to-end cases (tests/e2e/cases/) with the Windows hubsql under Wine.
#
#   bash scripts/windows-test.sh [CASE-DIR...]
#
# Installs what it needs first (only what is missing).  Everything it makes
# or downloads stays in the build folder (HUB_WIN_BUILD_DIR, default
# build-win32/): the sqlite3 source package, the amalgamation, the Wine
# prefix.  With case folders given it runs only those.  Prints one line per
# check and case, then "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HUB_WIN_BUILD_DIR:-$top/build-win32}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=$build/cross-deps
jobs=${HUB_WIN_JOBS:-$(nproc)}
triple=i686-w64-mingw32
units=(ENQMERGE PLEXWLMV PLEXCFSV PLEXGRSV PLEXENQV PLEXDASV PLEXXCFV)
libraries=(trclib svclib dsqbase dsqreq)

say() { echo "windows-test: $*" >&2; }

# ---- packages ---------------------------------------------------------------
install_packages() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Wine's 32-bit half comes from the i386 architecture; the package list
  # is read again once it is added.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture"
    $sudo dpkg --add-architecture i386
  fi
  "$top/scripts/packages.sh" cmake make g++-mingw-w64-i686 wine wine32:i386 tcl dpkg-dev xz-utils \
    libcli11-dev nlohmann-json3-dev
}

# ---- build ------------------------------------------------------------------
build_all() {
  bash "$top/scripts/sqlite-amalgamation.sh" "$deps/apt-source" "$deps/sqlite"
  # Only the header-only packages of the build machine, never /usr/include.
  local inc=$deps/include d
  mkdir -p "$inc"
  for d in CLI nlohmann; do
    [ -d /usr/include/$d ] || { say "missing /usr/include/$d"; exit 1; }
    rm -rf "${inc:?}/$d"
    cp -a /usr/include/$d "$inc/"   # their own times: no needless rebuild
  done
  cmake -S "$top" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=${HUB_WIN_BUILD_TYPE:-Release} \
    -DHUB_SQLITE_AMALGAMATION="$deps/sqlite" \
    -DHUB_HEADER_ONLY_INCLUDE="$inc" >/dev/null
  # Whatever of the wanted targets the tree defines; the checks below report
  # a missing one.
  local known wanted=() t
  known=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
  for t in hubsql deliverables testview "${libraries[@]}"; do
    grep -qxF "$t" <<<"$known" && wanted+=("$t")
  done
  cmake --build "$build" -j"$jobs" --target "${wanted[@]}"
}

# ---- Wine -------------------------------------------------------------------
export WINEDEBUG=-all
export WINEPREFIX=$build/wineprefix
export WINEARCH=win32
# No display, no prompts for the optional .NET and HTML runtimes.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "initialising the Wine prefix"
    wineboot -i </dev/null >/dev/null 2>&1
  fi
  # One server for the whole run; ended on exit.
  wineserver -p >/dev/null 2>&1 || true
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
}

# ---- checks and cases -------------------------------------------------------
results=$build/results
passed=0
failed=0
record() {  # name status [detail...]
  local name=$1 status=$2
  shift 2
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "PASS $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    [ $# -eq 0 ] || printf '  %s\n' "$@"
  fi
}

exported_names() { "$triple-objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p'; }
imported_dlls() { "$triple-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
imported_names() { "$triple-objdump" -p "$1" | sed -n 's/^\s*[0-9a-f]\{1,\}\s\{1,\}[0-9]\{1,\}\s\{1,\}\([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p'; }
lower() { tr '[:upper:]' '[:lower:]'; }

check_binaries() {
  local bin=$build/bin unit f dll l ex im sys=$WINEPREFIX/drive_c/windows/system32
  for f in hubsql.exe "${libraries[@]/%/.dll}"; do
    [ -f "$bin/$f" ] || record "built/$f" 1 "$bin/$f was not built"
  done
  # Each deliverable: one export, cnt1entd; the four libraries imported and
  # no other deliverable; thread notifications turned off by its entry.
  for unit in "${units[@]}"; do
    f=$bin/$unit.dll
    if [ ! -f "$f" ]; then
      record "dll/$unit" 1 "$f was not built"
      continue
    fi
    local problems=()
    ex=$(exported_names "$f" | tr '\n' ' ')
    [ "$ex" = "cnt1entd " ] || problems+=("exports: ${ex:-none} (want only cnt1entd)")
    im=$(imported_dlls "$f" | lower | tr '\n' ' ')
    for l in "${libraries[@]}"; do
      [[ " $im" == *" $l.dll "* ]] || problems+=("does not import $l.dll")
    done
    for l in "${units[@]}"; do
      [[ " $im" != *" $(echo "$l" | lower).dll "* ]] || problems+=("imports another deliverable, $l.dll")
    done
    # (Whole outputs first: grep -q ending a pipe early would fail it.)
    grep -qx DisableThreadLibraryCalls <<<"$(imported_names "$f")" ||
      problems+=("DisableThreadLibraryCalls not imported: no library entry turning off thread notifications")
    grep -q 'file format pei-i386' <<<"$("$triple-objdump" -f "$f")" || problems+=("not a Windows i386 DLL")
    record "dll/$unit" ${#problems[@]} "${problems[@]}"
  done
  # Every program and DLL loads with what Wine and the folders of the
  # programs hold: no GNU runtime DLL left behind on the build machine.
  local present
  present=$( (ls "$bin"; ls "$sys") | lower)
  for f in "$bin"/*.exe "$bin"/*.dll "$bin"/*/*.dll; do
    [ -f "$f" ] || continue
    local missing=()
    for dll in $(imported_dlls "$f"); do
      l=$(echo "$dll" | lower)
      grep -qxF "$l" <<<"$present" || missing+=("imports $dll, found neither in bin/ nor in Wine's system folder")
    done
    record "imports/${f#"$bin/"}" ${#missing[@]} "${missing[@]}"
  done
}

# createReq's detail dumps show each field at its real size: on i386 a host
# handle is 8 bytes, and the cursor list reference 4 bytes with the plan
# count (1) right behind it.  The two dump forms of the frame: PLEXWLMV's and
# everybody else's.
check_layout() {
  local unit table trace=$build/layout/trace.txt problems field hex n
  mkdir -p "$build/layout"
  for unit in PLEXCFSV:MPLXCF PLEXWLMV:MPLXWLM; do
    table=${unit#*:}
    unit=${unit%%:*}
    problems=()
    rm -f "$trace"
    if ! wine "$build/bin/hubsql.exe" --hub "$top/tests/wine/layout-hub.sql" --trace "$unit=detail" \
         --trace-file "$trace" "SELECT PLXNAME FROM $table" </dev/null >/dev/null 2>"$trace.err"; then
      problems+=("hubsql failed: $(head -c 300 "$trace.err")")
    fi
    n=0
    while read -r field hex; do
      n=$((n + 1))
      case $field in
        pathHdl | planHdl | reqhdl) [ ${#hex} -eq 16 ] || problems+=("$field is ${#hex} hex digits, want 16: $hex") ;;
        cursorLst) [[ $hex =~ ^[0-9A-F]{8}01000000$ ]] || problems+=("cursorLst is not a 4-byte reference followed by planCnt 1: $hex") ;;
        planCnt) [ "$hex" = 01000000 ] || problems+=("planCnt is $hex") ;;
      esac
    done < <(tr -d '\r' <"$trace" 2>/dev/null | sed -nE 's/.* (pathHdl|planHdl|reqhdl|cursorLst|planCnt) += +([0-9A-F]+) *$/\1 \2/p')
    [ $n -ge 5 ] || problems+=("no createReq dump in the $unit trace")
    record "layout/$unit-createReq-dump" ${#problems[@]} "${problems[@]}"
  done
}

run_one_case() {  # case-dir result-file
  local dir=$1 out=$2 rc=0
  # A case that hangs fails instead of stalling the run.
  timeout 300 bash "$top/tests/e2e/run_case.sh" wine "$build/bin/hubsql.exe" -- "$dir" </dev/null >"$out" 2>&1 || rc=$?
  echo "$rc" >"$out.rc"
}
export -f run_one_case
export top build

run_cases() {
  local cases=("$@") dir name i
  if [ ${#cases[@]} -eq 0 ]; then
    # Every folder tests/e2e/cases/<group>/<case>, as the native suite has them.
    while IFS= read -r dir; do cases+=("$dir"); done \
      < <(find "$top/tests/e2e/cases" -mindepth 2 -maxdepth 2 -type d 2>/dev/null | sort)
  fi
  if [ ! -f "$top/tests/e2e/run_case.sh" ]; then
    record "e2e/runner" 1 "tests/e2e/run_case.sh is missing"
    return
  fi
  if [ ${#cases[@]} -eq 0 ]; then
    record "e2e/cases" 1 "no case folders under tests/e2e/cases"
    return
  fi
  rm -rf "$results"
  mkdir -p "$results"
  for i in "${!cases[@]}"; do
    printf '%s\0%s\0' "$(cd "${cases[$i]}" && pwd)" "$results/$i"
  done | xargs -0 -n2 -P"$jobs" bash -c 'run_one_case "$0" "$1"'
  for i in "${!cases[@]}"; do
    dir=$(cd "${cases[$i]}" && pwd)
    name=e2e/${dir#"$top/tests/e2e/cases/"}
    local rc
    rc=$(cat "$results/$i.rc" 2>/dev/null || echo 1)
    if [ "$rc" -eq 0 ]; then
      record "$name" 0
    else
      local detail=()
      mapfile -t detail < <(tail -n 40 "$results/$i")
      record "$name" 1 "${detail[@]}"
    fi
  done
}

main() {
  install_packages
  build_all
  start_wine
  check_binaries
  check_layout
  run_cases "$@"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

main "$@"
