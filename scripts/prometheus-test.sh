#!/usr/bin/env bash
# The metrics against a real Prometheus and Alertmanager: installs Debian's
# prometheus and prometheus-alertmanager (only the missing ones; no service
# is started: the binaries run directly, on loopback, from a temporary
# folder), checks the shipped rules with promtool and their unit tests, then
# runs tests/prometheus/prometheus_test.py against the build's hubsql, and
# the scrape benchmark once on the demo hub.
#
#   scripts/prometheus-test.sh [--build DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/build-option.sh"

# Installing must not start the packages' services: where the machine has no
# policy saying so, one is in place for the install only.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ] && [ "$(id -u)" -eq 0 ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy" && own_policy=1
fi
trap '[ -z "$own_policy" ] || rm -f "$policy"' EXIT
"$top/scripts/packages.sh" prometheus prometheus-alertmanager
hub_build_ready

cd "$top/examples/prometheus"
promtool check rules hubviews-rules.yml
promtool test rules hubviews-rules.test.yml
cd "$top"
timeout -k 10 240 /usr/bin/python3 "$top/tests/prometheus/prometheus_test.py" --hubsql "$build/bin/hubsql" --source "$top"
# The scrape benchmark once on the demo hub (a smoke test: no figure is checked).
timeout -k 10 60 /usr/bin/python3 "$top/bench/metrics_bench.py" --bin "$build/bin" --hubs "$build/hubs" --source "$top" --smoke
