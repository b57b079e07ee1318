#!/usr/bin/env bash
# Runs one end-to-end case: run_case.sh <hubsql command...> -- <case-dir>
#
# A case folder holds:
#   hub.sql   the hub (INSERT statements), or `hub`: one line naming a hub
#             under tests/e2e/hubs/
#   args      hubsql arguments after --hub, one per line; @BINDIR@ stands for
#             the folder of the hubsql program (HUB_E2E_BINDIR overrides it)
#   expected  exact expected standard output
#   rc        expected exit status (default 0)
#   stderr    lines each of which must appear within standard error
#   sqllog    exact expected --sql-log file
#   trace     lines that must appear, in this order, as whole lines of the
#             trace file once ":<line>" is removed from each trace line
#   notrace   lines that must not appear as whole lines of it
# --leak-check is always given, --sql-log and --trace-file when the case has
# sqllog, trace or notrace.
set -uo pipefail

cmd=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  cmd+=("$1")
  shift
done
if [ $# -ne 2 ] || [ ${#cmd[@]} -eq 0 ]; then
  echo "usage: run_case.sh <hubsql command...> -- <case-dir>" >&2
  exit 2
fi
case_dir=$(cd "$2" && pwd)
e2e_dir=$(cd "$(dirname "$0")" && pwd)
bindir=${HUB_E2E_BINDIR:-$(cd "$(dirname "${cmd[${#cmd[@]}-1]}")" && pwd)}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# HUB_E2E_STORE (postgresql or routes): the same case on a PostgreSQL hub
# (pg_hub.sh), when the clusters HUB_PG_A (and HUB_PG_B) are running; a case
# holding a file sqlite-only says there why it does not apply.
if [ -n "${HUB_E2E_STORE:-}" ]; then
  if [ -z "${HUB_PG_A:-}" ] || { [ "$HUB_E2E_STORE" = routes ] && [ -z "${HUB_PG_B:-}" ]; }; then
    echo "skipped: no PostgreSQL cluster (HUB_PG_A, HUB_PG_B)"
    exit 77
  fi
  if [ -f "$case_dir/sqlite-only" ]; then
    echo "skipped: $(head -n 1 "$case_dir/sqlite-only")"
    exit 77
  fi
  . "$e2e_dir/pg_hub.sh"
  trap 'pg_hub_drop; rm -rf "$tmp"' EXIT
fi

if [ -f "$case_dir/hub.sql" ]; then
  hub="$case_dir/hub.sql"
elif [ -f "$case_dir/hub" ]; then
  hub="$e2e_dir/hubs/$(head -n 1 "$case_dir/hub" | tr -d '\r')"
else
  echo "FAIL: $case_dir has neither hub.sql nor hub" >&2
  exit 1
fi

if [ -n "${HUB_E2E_STORE:-}" ]; then
  pg_hub_load "$hub" "${cmd[${#cmd[@]}-1]}" || { echo "FAIL: cannot load $hub into PostgreSQL" >&2; exit 1; }
fi

args=(--hub "$hub" --leak-check)
[ -n "${route_targets:-}" ] && args+=(--route-targets "$route_targets")
[ -f "$case_dir/sqllog" ] && args+=(--sql-log "$tmp/sql.log")
if [ -f "$case_dir/trace" ] || [ -f "$case_dir/notrace" ]; then
  args+=(--trace-file "$tmp/trace.txt")
fi
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    args+=("${line//@BINDIR@/$bindir}")
  done < "$case_dir/args"
fi

(cd "$tmp" && "${cmd[@]}" "${args[@]}" > "$tmp/stdout" 2> "$tmp/stderr")
rc=$?
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

want_rc=0
[ -f "$case_dir/rc" ] && want_rc=$(tr -d ' \r\n' < "$case_dir/rc")
[ "$rc" = "$want_rc" ] || fail "exit status $rc, expected $want_rc"

if [ -f "$case_dir/expected" ]; then
  if ! diff -u "$case_dir/expected" "$tmp/stdout" > "$tmp/stdout.diff"; then
    fail "standard output differs:"
    cat "$tmp/stdout.diff" >&2
  fi
fi

if [ -f "$case_dir/stderr" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -z "$line" ] && continue
    grep -qF -- "$line" "$tmp/stderr" || fail "standard error lacks: $line"
  done < "$case_dir/stderr"
fi

if [ -f "$case_dir/sqllog" ]; then
  if ! diff -u "$case_dir/sqllog" "$tmp/sql.log" > "$tmp/sqllog.diff" 2>&1; then
    fail "SQL log differs:"
    cat "$tmp/sqllog.diff" >&2
  fi
fi

# The trace without source line numbers: "UNIT routine:123 text" -> "UNIT routine text".
touch "$tmp/trace.txt"
sed -E 's/^([^ ]+ [^ :]+):[0-9]+/\1/' "$tmp/trace.txt" | tr -d '\r' > "$tmp/trace.norm"

if [ -f "$case_dir/trace" ]; then
  # Each wanted line must come after the previous one.
  pos=0
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -z "$line" ] && continue
    found=$(tail -n +"$((pos + 1))" "$tmp/trace.norm" | grep -nxF -m 1 -- "$line" | cut -d: -f1)
    if [ -z "$found" ]; then
      fail "trace lacks, in order: $line"
      break
    fi
    pos=$((pos + found))
  done < "$case_dir/trace"
fi

if [ -f "$case_dir/notrace" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -z "$line" ] && continue
    grep -qxF -- "$line" "$tmp/trace.norm" && fail "trace has: $line"
  done < "$case_dir/notrace"
fi

if [ $failed -ne 0 ]; then
  echo "--- standard error ---" >&2
  cat "$tmp/stderr" >&2
  exit 1
fi
echo "ok: $case_dir"
