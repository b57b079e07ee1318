#!/usr/bin/env bash
# The loadable extension in the sqlite3 shell: copied beside the test view
# and the merge view, it serves MPLXCF and MENTRENQ over the shell's
# database from the libraries it finds beside itself.
set -euo pipefail
ext=$1 testview=$2 schema=$3 enqmerge=$4 talkative_hub=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The host libraries and the data server go in the folder above, where the
# copies look for them (through $ORIGIN), as in an installation.
mkdir "$tmp/v"
cp "$ext" "$testview" "$enqmerge" "$tmp/v/"
for lib in trclib svclib dsqbase dsqreq hubserver; do cp "$(dirname "$ext")/lib$lib.so" "$tmp/"; done
fails=0
check() {  # name expected-substring actual
  case "$3" in
    *"$2"*) ;;
    *) echo "FAIL: $1: wanted '$2' in: $3" >&2; fails=$((fails + 1)) ;;
  esac
}
sqlite3 "$tmp/hub.db" < "$schema"
sqlite3 "$tmp/hub.db" <<'SQL'
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'IXCSTR01', 'CF01', 0, 2);
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSB:MVS', 'LOCK1', 'CF02', 3, 7);
SQL
out=$(sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" \
  "SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF WHERE PRBLMUSERS > 0" 2>&1)
want="PLEXA|LOCK1|3"
if [ "$out" != "$want" ]; then
  echo "FAIL: got '$out', expected '$want'" >&2
  exit 1
fi
# A table whose view library is not beside the extension fails by name.
if err=$(sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" "SELECT * FROM MPLXGRS" 2>&1); then
  echo "FAIL: MPLXGRS answered without its library: $err" >&2
  exit 1
fi
case "$err" in
  *"MPLXGRS: view library libPLEXGRSV.so is missing"*) ;;
  *) echo "FAIL: unexpected error '$err'" >&2; exit 1 ;;
esac
# A database without the hub schema is refused at load.
sqlite3 "$tmp/empty.db" "CREATE TABLE T(X)"
if err=$(sqlite3 "$tmp/empty.db" ".load $tmp/v/libhubviews" 2>&1); then
  echo "FAIL: loaded over a database without the hub schema" >&2
  exit 1
fi
case "$err" in
  *"no such table: INODESTS"*) ;;
  *) echo "FAIL: unexpected error '$err'" >&2; exit 1 ;;
esac
# The shell's .tables and .schema show the view tables (named in the temp schema).
out=$(sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" ".tables" ".schema MPLXCF" 2>&1)
for t in MPLXCF MPLXGRS MPLXENQ MPLXDAS MPLXXCF MPLXWLM MENTRENQ; do check ".tables $t" "temp.$t" "$out"; done
check ".schema" "CREATE VIRTUAL TABLE temp.MPLXCF USING MPLXCF(PLXNAME CHAR(8), ORIGINNODE CHAR(32)" "$out"
check "rows through the temp table" "PLEXA|LOCK1" "$(sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" \
  "SELECT PLXNAME, STRUCTNAME FROM temp.MPLXCF WHERE PRBLMUSERS = 3" 2>&1)"

# A failed view query says what hubsql says, with the extension's own advice.
err=$(TESTVIEW_MODE=FAIL sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" "SELECT * FROM MPLXCF" 2>&1 || true)
check "explained failure" "MPLXCF: view PLEXCFSV returned 64: storage, path or request failure (64); HUB_TRACE=PLEXCFSV=error shows why" "$err"
err=$(sqlite3 "$tmp/hub.db" ".load $tmp/v/libhubviews" "SELECT * FROM MENTRENQ" 2>&1 || true)
check "explained predicates" "the view abandoned the query (71): invalid index predicates" "$err"

# No hub: open one first.
err=$(sqlite3 ":memory:" ".load $tmp/v/libhubviews" 2>&1 || true)
check "no hub" "open a hub file first" "$err"

# The views' messages: 20 lines per query on standard error, then how many
# more; all of them where hubviews_trace_file() or HUBVIEWS_TRACE_FILE says.
sqlite3 "$tmp/talk.db" < "$schema"
sqlite3 "$tmp/talk.db" < "$talkative_hub"
report="SELECT * FROM MENTRENQ WHERE REPORT = 'YES'"
err=$(sqlite3 "$tmp/talk.db" ".load $tmp/v/libhubviews" "$report" 2>&1 >/dev/null || true)
shown=$(grep -c '^ENQMERGE ' <<<"$err" || true)
[ "$shown" -eq 20 ] || { echo "FAIL: $shown message lines on standard error, wanted 20" >&2; fails=$((fails + 1)); }
check "more line" "more messages not shown; hubviews_trace_file('FILE') keeps them all" "$err"
err=$(sqlite3 "$tmp/talk.db" ".load $tmp/v/libhubviews" "SELECT hubviews_trace_file('$tmp/t1.txt')" "$report" 2>&1 || true)
check "function's answer" "$tmp/t1.txt" "$err"
[ "$(grep -c '^ENQMERGE ' <<<"$err" || true)" -eq 0 ] || { echo "FAIL: messages on standard error with a trace file: $err" >&2; fails=$((fails + 1)); }
HUBVIEWS_TRACE_FILE=$tmp/t2.txt sqlite3 "$tmp/talk.db" ".load $tmp/v/libhubviews" "$report" >/dev/null 2>&1 || true
n1=$(grep -c '^ENQMERGE ' "$tmp/t1.txt" || true)
n2=$(grep -c '^ENQMERGE ' "$tmp/t2.txt" || true)
if [ "$n1" -le 20 ] || [ "$n1" -ne "$n2" ]; then
  echo "FAIL: trace files hold $n1 and $n2 message lines, wanted the same number, over 20" >&2
  fails=$((fails + 1))
fi
check "more count" "$((n1 - 20)) more messages" "$(sqlite3 "$tmp/talk.db" ".load $tmp/v/libhubviews" "$report" 2>&1 || true)"
err=$(sqlite3 "$tmp/talk.db" ".load $tmp/v/libhubviews" "SELECT hubviews_trace_file('$tmp/no/such/dir/t.txt')" 2>&1 || true)
check "unwritable trace file" "hubviews_trace_file: cannot write the trace file" "$err"

if [ $fails -ne 0 ]; then
  echo "$fails failed" >&2
  exit 1
fi
echo "passed"
