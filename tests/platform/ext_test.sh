#!/usr/bin/env bash
# The loadable extension in the sqlite3 shell: copied beside the test view,
# it serves MPLXCF over the shell's database from the library it finds
# beside itself.
set -euo pipefail
ext=$1 testview=$2 schema=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$ext" "$testview" "$tmp/"
sqlite3 "$tmp/hub.db" < "$schema"
sqlite3 "$tmp/hub.db" <<'SQL'
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'IXCSTR01', 'CF01', 0, 2);
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSB:MVS', 'LOCK1', 'CF02', 3, 7);
SQL
out=$(sqlite3 "$tmp/hub.db" ".load $tmp/libhubviews" \
  "SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF WHERE PRBLMUSERS > 0" 2>&1)
want="PLEXA|LOCK1|3"
if [ "$out" != "$want" ]; then
  echo "FAIL: got '$out', expected '$want'" >&2
  exit 1
fi
# A table whose view library is not beside the extension fails by name.
if err=$(sqlite3 "$tmp/hub.db" ".load $tmp/libhubviews" "SELECT * FROM MPLXGRS" 2>&1); then
  echo "FAIL: MPLXGRS answered without its library: $err" >&2
  exit 1
fi
case "$err" in
  *"MPLXGRS: view library libPLEXGRSV.so is missing"*) ;;
  *) echo "FAIL: unexpected error '$err'" >&2; exit 1 ;;
esac
# A database without the hub schema is refused at load.
sqlite3 "$tmp/empty.db" "CREATE TABLE T(X)"
if err=$(sqlite3 "$tmp/empty.db" ".load $tmp/libhubviews" 2>&1); then
  echo "FAIL: loaded over a database without the hub schema" >&2
  exit 1
fi
case "$err" in
  *"no such table: INODESTS"*) ;;
  *) echo "FAIL: unexpected error '$err'" >&2; exit 1 ;;
esac
echo "1 passed, 0 failed"
