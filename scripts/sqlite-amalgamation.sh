#!/usr/bin/env bash
# Makes the SQLite amalgamation (sqlite3.c, sqlite3.h) for the cross build
# from Debian's source package of sqlite3, and only from there.
#
#   scripts/sqlite-amalgamation.sh CACHE_DIR OUT_DIR
#
# CACHE_DIR keeps the downloaded source package between runs; OUT_DIR
# receives sqlite3.c and sqlite3.h.  Nothing is done when OUT_DIR already
# holds both.  Needs tclsh and apt-get source (dpkg-dev); run as root (or with
# sudo available) when the deb-src entry or the packages are missing.
set -euo pipefail
cache=${1:?cache folder}
out=${2:?output folder}

if [ -s "$out/sqlite3.c" ] && [ -s "$out/sqlite3.h" ]; then
  exit 0
fi
mkdir -p "$cache" "$out"
cache=$(cd "$cache" && pwd)
out=$(cd "$out" && pwd)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The source package comes through the machine's own apt source: a deb-src
# twin of each deb entry, in a file of its own beside the original.
add_deb_src() {
  local added=0 f twin
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    case $f in *-src.sources) continue ;; esac
    grep -qE '^Types:.*\bdeb\b' "$f" || continue
    twin=${f%.sources}-src.sources
    [ -e "$twin" ] && continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" | $sudo tee "$twin" >/dev/null
    added=1
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list &&
     [ ! -e /etc/apt/sources.list.d/sources-src.list ]; then
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/sources-src.list >/dev/null
    added=1
  fi
  shopt -u nullglob
  return $((1 - added))
}

orig() { ls "$cache"/sqlite3_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1; }

if [ -z "$(orig)" ]; then
  if add_deb_src || [ ! -s "$cache/.apt-updated" ]; then
    echo "sqlite: apt-get update (deb-src)" >&2
    $sudo apt-get update -qq
    date >"$cache/.apt-updated"
  fi
  echo "sqlite: fetching Debian's sqlite3 source package" >&2
  (cd "$cache" && apt-get source --download-only -qq -o APT::Sandbox::User=root sqlite3 >/dev/null)
fi
tarball=$(orig)
[ -n "$tarball" ] || { echo "sqlite: no orig tarball of sqlite3 in $cache" >&2; exit 1; }

work=$(mktemp -d "$cache/unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$tarball" -C "$work"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
echo "sqlite: making the amalgamation from $(basename "$tarball")" >&2
(cd "$src" && ./configure --quiet >/dev/null && make -s sqlite3.c >/dev/null 2>&1)
cp "$src/sqlite3.c" "$src/sqlite3.h" "$out/"
