#!/usr/bin/env bash
# Runs one end-to-end case through the hubviews extension in the sqlite3
# shell instead of hubsql, and checks the same expected output:
#
#   run_case_in_shell.sh <sqlite3> <libhubviews> <schema.sql> -- <case-dir>
#
# The case's args must be `--format`, `csv` and SQL statements, one per line.
# The hub is loaded into a database file; each statement runs in a shell of
# its own, with the extension loaded, in list mode with ',' between values
# (the case's values hold no ',' or '"', so hubsql's CSV reads the same),
# and the outputs are joined by blank lines as hubsql joins them.  A case
# with a non-zero rc must fail in the shell too, and each line of its
# `shellstderr` must appear in the shell's standard error.
set -uo pipefail

if [ $# -ne 5 ] || [ "$4" != "--" ]; then
  echo "usage: run_case_in_shell.sh <sqlite3> <libhubviews> <schema.sql> -- <case-dir>" >&2
  exit 2
fi
shell=$1 ext=$2 schema=$3
case_dir=$(cd "$5" && pwd)
e2e_dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ -f "$case_dir/hub.sql" ]; then
  hub="$case_dir/hub.sql"
else
  hub="$e2e_dir/hubs/$(head -n 1 "$case_dir/hub" | tr -d '\r')"
fi
"$shell" "$tmp/hub.db" < "$schema" && "$shell" "$tmp/hub.db" < "$hub" || {
  echo "FAIL: cannot load $hub" >&2
  exit 1
}

mapfile -t args < <(tr -d '\r' < "$case_dir/args")
if [ ${#args[@]} -lt 3 ] || [ "${args[0]}" != "--format" ] || [ "${args[1]}" != "csv" ]; then
  echo "FAIL: $case_dir: args must be --format csv and SQL statements" >&2
  exit 1
fi

failed=0
: > "$tmp/stdout"
: > "$tmp/stderr"
first=1
for sql in "${args[@]:2}"; do
  "$shell" -batch -list -separator , -header "$tmp/hub.db" ".load $ext" "$sql" > "$tmp/one" 2>> "$tmp/stderr" || failed=1
  if [ -s "$tmp/one" ]; then
    [ $first -eq 1 ] || echo >> "$tmp/stdout"
    first=0
    cat "$tmp/one" >> "$tmp/stdout"
  fi
done

want_rc=0
[ -f "$case_dir/rc" ] && want_rc=$(tr -d ' \r\n' < "$case_dir/rc")
status=0
if [ "$want_rc" = 0 ] && [ $failed -ne 0 ]; then
  echo "FAIL: a statement failed in the shell" >&2
  status=1
elif [ "$want_rc" != 0 ] && [ $failed -eq 0 ]; then
  echo "FAIL: every statement succeeded in the shell, expected a failure" >&2
  status=1
fi
if ! diff -u "$case_dir/expected" "$tmp/stdout" >&2; then
  echo "FAIL: standard output differs" >&2
  status=1
fi
if [ -f "$case_dir/shellstderr" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -z "$line" ] && continue
    grep -qF -- "$line" "$tmp/stderr" || { echo "FAIL: standard error lacks: $line" >&2; status=1; }
  done < "$case_dir/shellstderr"
fi
if [ $status -ne 0 ]; then
  echo "--- standard error ---" >&2
  cat "$tmp/stderr" >&2
  exit 1
fi
echo "ok: $case_dir (sqlite3 shell)"
