#!/usr/bin/env bash
# The routed hub across test hosts: network namespaces on a bridge inside this
# machine (a hub host and four agent hosts each running PostgreSQL over TCP, a
# client host running hubsql and hubsql --serve), with a delay on the servers'
# links, then partitions, restarts, loss and load (tests/hosts/hosts_test.py).
# Installs what it needs, builds first, removes every host and server it made
# whatever happens.  Needs root (namespaces).
#
#   scripts/hosts-test.sh [--build DIR] [--delay MS] [--jitter MS] [unittest arguments...]
#   scripts/hosts-test.sh [--build DIR] --bench 0,1,5     the benchmark instead
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/build-option.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "hosts-test: the test hosts are network namespaces: run as root" >&2
  exit 1
fi
"$top/scripts/packages.sh" iproute2 nftables vde-switch vde-wirefilter postgresql postgresql-client python3
hub_build_ready

# Debian's Python; the whole run is bounded (each query inside it too).
exec timeout -k 10 900 /usr/bin/python3 "$top/tests/hosts/hosts_test.py" --hubsql "$build/bin/hubsql" \
  --hubgen "$build/bin/hubgen" --source "$top" "$@"
