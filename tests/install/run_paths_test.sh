#!/usr/bin/env bash
# The build tree's run paths: every program and library under BUILD-DIR
# finds its libraries through $ORIGIN and nothing else.  An empty element
# would make the loader look in the current directory, and an absolute path
# into the tree would tie it to where it was built.  Then hubsql is run from
# a folder holding a broken libsqlite3.so.0, which it must not load.
#   run_paths_test.sh BUILD-DIR SOURCE-DIR HUBSQL
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) hubsql=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0 checked=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q $'^\x7fELF' || continue
  dyn=$(readelf -d "$f" 2>/dev/null) || continue
  grep -q '(NEEDED)' <<<"$dyn" || continue # no dynamic section or nothing to load
  checked=$((checked + 1))
  while IFS= read -r path; do
    IFS=: read -r -a parts <<<"$path:"
    [ "${path: -1}" != ":" ] && [ "${path:0:1}" != ":" ] && [[ $path != *::* ]] || fail "$f: empty element in [$path]"
    for part in "${parts[@]}"; do
      case $part in
        '' | '$ORIGIN' | '$ORIGIN/'*) ;;
        "$build"* | "$src"*) fail "$f: absolute path into the tree in [$path]" ;;
        /*) ;; # a system folder (a sanitizer runtime's, say)
        *) fail "$f: relative element '$part' in [$path]" ;;
      esac
    done
  done < <(sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p' <<<"$dyn")
done < <(find "$build/bin/" -type f -print0)
[ "$checked" -gt 0 ] || fail "no program or library under $build/bin"

printf 'not a library\n' >"$tmp/libsqlite3.so.0"
out=$(cd "$tmp" && "$hubsql" --format csv -c "SELECT 1 AS one" </dev/null 2>&1) || true
[ "$out" = "$(printf 'one\n1')" ] || fail "hubsql run from a folder with a libsqlite3.so.0 answered: $out"

[ "$fails" -eq 0 ] || exit 1
echo "ok: $checked run paths"
