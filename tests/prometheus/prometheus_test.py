#!/usr/bin/env python3
"""hubsql --serve scraped by a real Prometheus, its alerts sent to a real
Alertmanager: the shipped scrape configuration and rules, two hubs (the
deadlock hub behind a token, and a copy that the test changes), every
series against hubsql --metrics, the format checked by promtool, the
deadlock alert firing, arriving and resolving.  Everything listens on
127.0.0.1, on free ports, and is stopped whatever happens.

  prometheus_test.py --hubsql BUILD/bin/hubsql --source TOP
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import served  # noqa: E402  (hubsql --serve as every Python test starts it)

WAIT = 45  # seconds any one condition may take to come true
# Families whose values change between two reads: left out of the comparison.
MOVING = ("hubviews_last_read_timestamp_seconds", "hubviews_view_query_duration_seconds",
          "hubviews_cache_age_seconds", "hubviews_scrape_duration_seconds", "hubviews_hub_reads_total")

passed, failed = 0, 0
children = []


def check(ok, what):
    global passed, failed
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if ok:
        passed += 1
    else:
        failed += 1
    return ok


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    # Should this script be killed outright, its servers get SIGTERM from the kernel.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start(args, log):
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(log, "wb"), stdin=subprocess.DEVNULL,
                         preexec_fn=die_with_parent)
    children.append(p)
    return p


def serve_hub(hubsql, hub, extra, log):
    """hubsql --serve 0 on `hub`; returns its port, read from its start-up line."""
    p, port, line = served.start([hubsql, "-q", "--serve", "0", "--hub", hub, "--metrics-min-interval", "1"] + extra,
                                 wait=20, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                 preexec_fn=die_with_parent)
    children.append(p)
    with open(log, "w") as f:
        f.write(line)
    return port


def http(url, token=None):
    req = urllib.request.Request(url)
    if token:
        req.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(req, timeout=10) as r:
        return r.read().decode()


def until(what, fn):
    """Polls fn() until it is truthy, WAIT seconds at most; returns its last value."""
    deadline = time.monotonic() + WAIT
    while True:
        try:
            v = fn()
        except OSError:
            v = None
        if v or time.monotonic() > deadline:
            check(bool(v), what)
            return v
        time.sleep(0.5)


def samples(text):
    out = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            series, value = line.rsplit(" ", 1)
            out[series] = float(value)
    return out


def series_key(metric):
    """A Prometheus result's metric as the exposition writes it, without target labels."""
    name = metric.pop("__name__")
    for label in ("instance", "job"):
        metric.pop(label, None)
    if not metric:
        return name
    return name, frozenset(metric.items())


def parse_series(series):
    """'name{a="x",b="y"}' -> (name, frozenset) as series_key gives, from the exposition's escapes."""
    if "{" not in series:
        return series
    name, rest = series.split("{", 1)
    labels, rest = {}, rest[:-1]
    while rest:
        key, rest = rest.split('="', 1)
        value, i = "", 0
        while rest[i] != '"':
            if rest[i] == "\\":
                i += 1
                value += {"n": "\n"}.get(rest[i], rest[i])
            else:
                value += rest[i]
            i += 1
        labels[key] = value
        rest = rest[i + 1:].lstrip(",")
    # A label with an empty value is no label at all to Prometheus.
    labels = {k: v for k, v in labels.items() if v}
    return (name, frozenset(labels.items())) if labels else name


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hubsql", required=True)
    ap.add_argument("--source", required=True)
    args = ap.parse_args()
    hubsql, top = os.path.abspath(args.hubsql), os.path.abspath(args.source)
    shipped = os.path.join(top, "examples", "prometheus")
    tmp = tempfile.mkdtemp(prefix="hubprom")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        run(hubsql, top, shipped, tmp)
    finally:
        for p in children:
            if p.poll() is None:
                p.terminate()
        for p in children:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if failed:
            for name in ("prometheus.log", "alertmanager.log"):
                path = os.path.join(tmp, name)
                if os.path.exists(path):
                    print("--- " + name + " (last lines)")
                    print("".join(open(path, errors="replace").readlines()[-15:]))
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def run(hubsql, top, shipped, tmp):
    deadlock_hub = os.path.join(top, "examples", "deadlock-hub.sql")
    token = "prometheus-test-token-0123456789"
    token_file = os.path.join(tmp, "hubsql.token")
    with open(token_file, "w") as f:
        f.write(token + "\n")
    changing = os.path.join(tmp, "changing-hub.sql")
    shutil.copy(deadlock_hub, changing)
    guarded_port = serve_hub(hubsql, deadlock_hub, ["--token-file", token_file], os.path.join(tmp, "guarded.log"))
    changing_port = serve_hub(hubsql, changing, [], os.path.join(tmp, "changing.log"))
    hostile_hub = os.path.join(top, "tests", "metrics", "hubs", "hostile-names.sql")
    hostile_port = serve_hub(hubsql, hostile_hub, [], os.path.join(tmp, "hostile.log"))

    # Alertmanager, on loopback only (no cluster port), sending nowhere.
    am_port = free_port()
    am_config = os.path.join(tmp, "alertmanager.yml")
    with open(am_config, "w") as f:
        f.write('route:\n  receiver: "null"\nreceivers:\n  - name: "null"\n')
    start(["prometheus-alertmanager", "--config.file=" + am_config, "--storage.path=" + os.path.join(tmp, "am"),
           "--web.listen-address=127.0.0.1:%d" % am_port, "--cluster.listen-address="],
          os.path.join(tmp, "alertmanager.log"))

    # The shipped configuration, scraping every second, with its alerting
    # block and a second job that sends the token as its comments show.
    config = open(os.path.join(shipped, "prometheus.yml")).read()
    replacements = [
        ("scrape_interval: 30s", "scrape_interval: 1s"),
        ("evaluation_interval: 30s", "evaluation_interval: 1s"),
        ("  - hubviews-rules.yml", "  - " + os.path.join(shipped, "hubviews-rules.yml")),
        ('"127.0.0.1:8080"', '"127.0.0.1:%d"' % changing_port),
        ("# alerting:\n#   alertmanagers:\n#     - static_configs:\n#         - targets: [\"127.0.0.1:9093\"]",
         "alerting:\n  alertmanagers:\n    - static_configs:\n        - targets: [\"127.0.0.1:%d\"]" % am_port),
    ]
    for old, new in replacements:
        if not check(old in config, "the shipped scrape configuration has " + old.splitlines()[0].strip()):
            return
        config = config.replace(old, new)
    config += ("  - job_name: hubviews-token\n"
               "    static_configs:\n"
               "      - targets: [\"127.0.0.1:%d\"]\n"
               "    authorization:\n"
               "      type: Bearer\n"
               "      credentials_file: %s\n"
               "  - job_name: hubviews-hostile\n"
               "    static_configs:\n"
               "      - targets: [\"127.0.0.1:%d\"]\n") % (guarded_port, token_file, hostile_port)
    prom_config = os.path.join(tmp, "prometheus.yml")
    with open(prom_config, "w") as f:
        f.write(config)
    check(subprocess.run(["promtool", "check", "config", prom_config], capture_output=True).returncode == 0,
          "promtool check config")

    prom_port = free_port()
    start(["prometheus", "--config.file=" + prom_config, "--storage.tsdb.path=" + os.path.join(tmp, "tsdb"),
           "--web.listen-address=127.0.0.1:%d" % prom_port], os.path.join(tmp, "prometheus.log"))
    api = "http://127.0.0.1:%d/api/v1/" % prom_port

    def query(expr):
        answer = json.loads(http(api + "query?" + urllib.parse.urlencode({"query": expr})))
        return answer["data"]["result"]

    if not until("Prometheus is ready", lambda: "Ready" in http("http://127.0.0.1:%d/-/ready" % prom_port)):
        return
    until("the three targets are up", lambda: len(query('up{job=~"hubviews.*"} == 1')) == 3)

    # Names that need escaping reach Prometheus as the hub holds them (bytes
    # that are not text as U+FFFD), once however many PlexHubs report them.
    def hostile_names():
        r = query('hubviews_sysplex_cf_problem_users{job="hubviews-hostile"}')
        return len(r) == 1 and r[0]["metric"].get("structure") == 'A"B\\C\nD' and \
            r[0]["metric"].get("cf") == "C\ufffd\ufffd\u20ac" and r[0]["value"][1] == "3"
    until("a hub's names that need escaping arrive in Prometheus as they are, in one series", hostile_names)

    # Every series of the guarded hub, as hubsql --metrics gives them.
    expected = {}
    for series, value in samples(subprocess.run([hubsql, "-q", "--hub", deadlock_hub, "--metrics"],
                                                capture_output=True, text=True).stdout).items():
        if not series.startswith(MOVING):
            expected[parse_series(series)] = value

    def same_series():
        got = {}
        for r in query('{job="hubviews-token"}'):
            if not r["metric"]["__name__"].startswith(MOVING) and r["metric"]["__name__"].startswith("hubviews_"):
                got[series_key(dict(r["metric"]))] = float(r["value"][1])
        if got != expected:
            last_difference[:] = [sorted(set(expected.items()) - set(got.items()), key=str),
                                  sorted(set(got.items()) - set(expected.items()), key=str)]
            return None
        return True
    last_difference = []
    if not until("Prometheus holds every series of the deadlock hub with hubsql --metrics's values (%d series)"
          % len(expected), same_series):
        print("  only in hubsql --metrics: %s\n  only in Prometheus: %s" % tuple(last_difference))
    check(("hubviews_enqplex_deadlock_rings", frozenset({("enqplex", "FINPLEX")})) in expected
          and expected[("hubviews_enqplex_deadlock_rings", frozenset({("enqplex", "FINPLEX")}))] == 1,
          "the deadlock hub has one ring")

    scrape = http("http://127.0.0.1:%d/metrics" % guarded_port, token)
    for what, text in (("a scrape of GET /metrics", scrape),
                       ("hubsql --metrics on hub names that need escaping",
                        subprocess.run([hubsql, "-q", "--hub", os.path.join(top, "tests/metrics/hubs/hostile-names.sql"),
                                        "--metrics"], capture_output=True, text=True).stdout)):
        r = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
        check(r.returncode == 0 and not r.stdout.strip() and not r.stderr.strip(),
              "promtool check metrics is clean on " + what + (": " + r.stdout + r.stderr if r.returncode else ""))

    def firing(job):
        alerts = json.loads(http(api + "alerts"))["data"]["alerts"]
        return [a for a in alerts if a["labels"]["alertname"] == "HubviewsDeadlock" and a["state"] == "firing"
                and a["labels"].get("job") == job]
    until("the deadlock alert fires for both hubs", lambda: firing("hubviews") and firing("hubviews-token"))

    def in_alertmanager():
        alerts = json.loads(http("http://127.0.0.1:%d/api/v2/alerts" % am_port))
        return [a for a in alerts if a["labels"].get("alertname") == "HubviewsDeadlock"
                and a["labels"].get("enqplex") == "FINPLEX"]
    until("Alertmanager receives the deadlock alert", in_alertmanager)

    # ACCTUPD stops waiting for the ledger master: a chain is left, no ring.
    text = open(changing).read()
    ring = ("),\n  ('PLEXP:GATEWAY', 'SYSDSN', 'PROD.LEDGER.MASTER',   1, 1, 480, '',        'ACCTUPD', 'SYSP', "
            "0, 0, 42, 480, 'YES', 'PLEXP:SYSP:PLEXVIEW', 0);")
    if not check(ring in text, "the deadlock hub has ACCTUPD's wait to take out"):
        return
    with open(changing + ".new", "w") as f:
        f.write(text.replace(ring, ");"))
    os.replace(changing + ".new", changing)
    until("the changed hub has no ring any more",
          lambda: [r for r in query('hubviews_enqplex_deadlock_rings{job="hubviews"} == 0')])
    until("the deadlock alert resolves for the changed hub, and fires on for the other",
          lambda: not firing("hubviews") and firing("hubviews-token"))
    check(float(query('hubviews_enqplex_chained_tasks{job="hubviews"}')[0]["value"][1]) == 3,
          "the changed hub's chain still has its three tasks")


if __name__ == "__main__":
    sys.exit(main())
