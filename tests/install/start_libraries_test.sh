#!/usr/bin/env bash
# What hubsql loads to answer a statement given on the command line: the
# libraries it opens only when needed (line editing for the prompt, libpq
# for a PostgreSQL hub, the web module for --serve) stay unloaded.  (The
# prompt's and the web page's tests show each is opened when needed.)
#   start_libraries_test.sh HUBSQL
set -euo pipefail
hubsql=$1
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
# The libraries the loader initialised, one a line.
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null </dev/null | sed -n 's/.*calling init: //p'; }

libs=$(loaded "$hubsql" --format csv -c "SELECT 1 AS one")
grep -q 'libhubserver\.so' <<<"$libs" || fail "the loader's report names no libhubserver.so: $libs"
for lazy in libedit libtinfo libbsd libpq libhubweb; do
  ! grep -q "/$lazy\." <<<"$libs" || fail "$lazy is loaded for a statement: $(grep "/$lazy\." <<<"$libs")"
done

[ "$fails" -eq 0 ] || exit 1
echo "ok: $(wc -l <<<"$libs") libraries for a statement, none of the lazy ones"
