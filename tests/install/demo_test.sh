#!/usr/bin/env bash
# scripts/demo.sh on a build that is up to date: it builds nothing and says
# nothing of it, so that what it prints is hubsql's alone; a failing hubsql
# still fails it.
#   demo_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

HUB_BUILD_DIR=$build bash "$src/scripts/demo.sh" "SELECT 1 AS A" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc"
[ "$(cat "$tmp/out")" = "$(printf 'A\n-\n1\n(1 row)')" ] || fail "standard output: $(cat "$tmp/out")"
[ ! -s "$tmp/err" ] || fail "standard error is not empty: $(head -n 5 "$tmp/err")"

HUB_BUILD_DIR=$build bash "$src/scripts/demo.sh" "SELECT nosuch" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] || fail "a failing statement: exit status $rc"
head -n 1 "$tmp/err" | grep -qx "hubsql: no such column: nosuch" || fail "a failing statement: $(cat "$tmp/err")"

[ $fails -eq 0 ] || exit 1
echo passed
