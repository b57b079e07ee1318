#!/usr/bin/env bash
# The installation: cmake --install into a temporary prefix, moved
# elsewhere (everything it finds is relative to itself), then used as a
# view developer uses it: hubsql and the extension on the demo hub, and a
# tiny view built out of the tree with find_package and with pkg-config,
# queried with the installed hubsql.
#   install_test.sh BUILD-DIR SOURCE-DIR CMAKE CXX LIBDIR
set -euo pipefail
build=$1 src=$2 cmake=$3 cxx=$4 libdir=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
same() {  # name expected actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
# Runs a program that loads the extension without being instrumented
# itself: under the sanitizers, with their runtimes preloaded.
loading() {
  if [ -n "${HUB_EXTENSION_PRELOAD:-}" ]; then
    LD_PRELOAD="$HUB_EXTENSION_PRELOAD" ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}

"$cmake" --install "$build" --prefix "$tmp/staging" >"$tmp/install.log"
mv "$tmp/staging" "$tmp/p"
p=$tmp/p

for f in bin/hubsql bin/hubgen include/hub/host.h include/hub/host_call.h include/hub/svc.h include/hub/dsq.h \
         include/hub/trc.h share/hubviews/schema.sql share/hubviews/examples/demo-hub.sql \
         share/hubviews/examples/first-hub.sql share/hubviews/examples/deadlock-hub.sql share/man/man1/hubsql.1 share/man/man1/hubgen.1 \
         "$libdir/cmake/HubViews/HubViewsConfig.cmake" "$libdir/pkgconfig/hubviews.pc"; do
  [ -f "$p/$f" ] || fail "not installed: $f"
done
for lib in trclib svclib dsqbase dsqreq hubserver; do
  [ -f "$p/$libdir/lib$lib.so" ] || fail "not installed: $libdir/lib$lib.so"
done
for unit in PLEXCFSV PLEXGRSV PLEXENQV PLEXDASV PLEXXCFV PLEXWLMV ENQMERGE hubviews hubweb; do
  [ -f "$p/$libdir/hubviews/lib$unit.so" ] || fail "not installed: $libdir/hubviews/lib$unit.so"
done
# Nothing installed looks for libraries in the build or source tree.
if command -v readelf >/dev/null; then
  for f in "$p"/bin/* "$p/$libdir"/*.so "$p/$libdir"/hubviews/*.so; do
    readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$src" && fail "$f has a run path into the build"
  done
fi
# One data server in a process: hubsql, the web module and the extension
# each use libhubserver.so and hold no copy of their own.
if command -v readelf >/dev/null && command -v nm >/dev/null; then
  for f in bin/hubsql "$libdir/hubviews/libhubweb.so" "$libdir/hubviews/libhubviews.so"; do
    readelf -d "$p/$f" | grep -qF '[libhubserver.so]' || fail "$f does not use libhubserver.so"
    nm -C --defined-only "$p/$f" 2>/dev/null | grep -q 'hub::server::Server::runQuery' &&
      fail "$f holds a data server of its own"
  done
fi
if command -v man >/dev/null; then
  man -l "$p/share/man/man1/hubsql.1" 2>/dev/null | grep -q "EXIT STATUS" || fail "hubsql.1 does not read as a man page"
fi

# --serve opens the web server library beside the views (a port it refuses
# is its answer); no other run loads it.
out=$("$p/bin/hubsql" --serve 99999 </dev/null 2>&1) || true
same "--serve through the installed web library" "hubsql: --serve: '99999' is no port (0 to 65535) in '99999'" "$out"

# The moved installation finds its views and its demo hub.
out=$("$p/bin/hubsql" --format csv -c "SELECT PLXNAME FROM MPLXCF ORDER BY 1" </dev/null 2>&1) || fail "hubsql: $out"
same "demo hub through the installed views" "$(printf 'PLXNAME\nPLEXA\nPLEXB\nPLEXC')" "$out"
"$p/bin/hubsql" --list </dev/null | grep -q "library missing" && fail "--list misses a deliverable"
"$p/bin/hubgen" --version | grep -q "^hubgen " || fail "hubgen --version"

# The extension of the installation, in the sqlite3 shell.
if command -v sqlite3 >/dev/null; then
  sqlite3 "$tmp/hub.db" < "$p/share/hubviews/schema.sql"
  sqlite3 "$tmp/hub.db" < "$p/share/hubviews/examples/demo-hub.sql"
  same "extension" "3" "$(loading sqlite3 "$tmp/hub.db" ".load $p/$libdir/hubviews/libhubviews" "SELECT COUNT(*) FROM MPLXCF" 2>&1)"
fi

# The extension of the installation from Python, as the README shows it.
if [ -x /usr/bin/python3 ] && [ -f "$tmp/hub.db" ]; then
  same "python" "PLEXMIM PROD.PAYROLL.MASTER 2 905" "$(loading /usr/bin/python3 - "$tmp/hub.db" "$p/$libdir/hubviews/libhubviews" <<'PY' 2>&1
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.enable_load_extension(True)
con.load_extension(sys.argv[2])
con.enable_load_extension(False)
for enqplex, minor, waiters, longest in con.execute(
        "SELECT ENQPLEX, MINORNAME, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES' "
        "AND ENQPLEX = 'PLEXMIM' ORDER BY MAXWAITTM DESC LIMIT 1"):
    print(enqplex, minor, waiters, longest)
PY
)"
fi

want=$(printf 'PLXNAME,STRUCTNAME,PRBLMUSERS,THRUNODE\nTINY,OUTOFTREE,42,TINY:THRU')
query="SELECT PLXNAME, STRUCTNAME, PRBLMUSERS, THRUNODE FROM MPLXCF"

# A view built with find_package(HubViews).
if "$cmake" -S "$src/tests/install/tinyview" -B "$tmp/tiny" -DCMAKE_PREFIX_PATH="$p" -DCMAKE_CXX_COMPILER="$cxx" \
     >"$tmp/tiny.log" 2>&1 && "$cmake" --build "$tmp/tiny" >>"$tmp/tiny.log" 2>&1; then
  mkdir "$tmp/views-cmake"
  cp "$tmp/tiny/libPLEXCFSV.so" "$tmp/views-cmake/"
  same "find_package view" "$want" "$("$p/bin/hubsql" --views "$tmp/views-cmake" --format csv "$query" </dev/null 2>&1)"
else
  fail "the tiny view does not build with find_package:"
  cat "$tmp/tiny.log" >&2
fi

# The same view built with pkg-config.
if command -v pkg-config >/dev/null; then
  mkdir "$tmp/views-pc"
  if flags=$(PKG_CONFIG_PATH="$p/$libdir/pkgconfig" pkg-config --cflags --libs hubviews) &&
     "$cxx" -std=c++17 -shared -fPIC -fvisibility=hidden "$src/tests/install/tinyview/tinyview.cpp" $flags \
       -o "$tmp/views-pc/libPLEXCFSV.so" 2>"$tmp/pc.log"; then
    same "pkg-config view" "$want" "$("$p/bin/hubsql" --views "$tmp/views-pc" --format csv "$query" </dev/null 2>&1)"
  else
    fail "the tiny view does not build with pkg-config ($flags):"
    cat "$tmp/pc.log" >&2
  fi
else
  fail "pkg-config is not installed"
fi

if [ $fails -ne 0 ]; then
  echo "$fails failed" >&2
  exit 1
fi
echo "passed"
