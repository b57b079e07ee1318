#!/usr/bin/env bash
# hubsql --tree on a terminal (a pseudo-terminal made by script(1)) is
# coloured, and reads, without its colours, as the tree written to a file:
#
#   tree_on_a_terminal.sh <hubsql> <hub> <expected>
set -uo pipefail
hubsql=$1 hub=$2 expected=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf -v cmd '%q --hub %q --tree' "$hubsql" "$hub"
script -qec "$cmd" /dev/null > "$tmp/raw" < /dev/null || { echo "FAIL: hubsql --tree failed on a terminal" >&2; cat "$tmp/raw" >&2; exit 1; }
tr -d '\r' < "$tmp/raw" > "$tmp/out"
if ! grep -q $'\e\\[1;31mDEADLOCK\e\\[0m' "$tmp/out"; then
  echo "FAIL: no coloured DEADLOCK on a terminal" >&2
  cat -v "$tmp/out" >&2
  exit 1
fi
sed -E $'s/\e\\[[0-9;]*m//g' "$tmp/out" > "$tmp/plain"
if ! diff -u "$expected" "$tmp/plain" >&2; then
  echo "FAIL: the coloured tree differs from the plain one" >&2
  exit 1
fi
echo "ok: coloured on a terminal"
