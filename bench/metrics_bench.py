#!/usr/bin/env python3
"""The cost of a metrics scrape: GET /metrics of hubsql --serve served from
the cache and read afresh, beside a hubsql process running the same
statements, and the number of series, on the demo hub, a hub of 1,000
sysplexes and the largest hub the merge view accepts.  Medians of --runs
runs.  No figure is checked: the table is for reading.

  metrics_bench.py --bin BUILD/bin --hubs DIR [--runs N] [--smoke]
"""
import argparse
import http.client
import os
import select
import statistics
import subprocess
import time

# The statements a read runs (hub/metrics/reading.cpp), for the baseline.
STATEMENTS = [
    "SELECT PLXNAME, STRUCTNAME, CFSYSTEM, PRBLMUSERS FROM MPLXCF",
    "SELECT PLXNAME, GRSMVSNAME, '', GRSACRSPTM FROM MPLXGRS",
    "SELECT PLXNAME, MAJORNAME, MINORNAME, MAXWAITTM FROM MPLXENQ",
    "SELECT PLXNAME, GROUPNAME, HICONDXVOL, HICONTNDX FROM MPLXDAS",
    "SELECT PLXNAME, GRP_NAME, '', PROBCT FROM MPLXXCF",
    "SELECT PLXNAME, CLSNAME, '', PERHINDX FROM MPLXWLM",
    "SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES'",
    "SELECT ENQPLEX, CHAIN, SYSNAME, ASID, JOBNAME, DEADLOCK FROM ENQCHAINS",
]

HUBS = [
    ("demo hub", None, []),
    # More sysplexes than the merge view's enqplexes can hold: MENTRENQ refuses it.
    ("1,000 sysplexes", "sysplexes-1000.db",
     ["--sysplexes", "1000", "--enqplexes", "500", "--systems", "2", "--resources", "4", "--seed", "42"]),
    ("merge view's largest (10,000 records)", "merge-10000.db",
     ["--sysplexes", "10", "--enqplexes", "5", "--plexhubs-per-enqplex", "2", "--systems", "4", "--owners", "1",
      "--waiters", "2", "--resources", "500", "--seed", "42"]),
]


def serve(hubsql, hub, interval):
    p = subprocess.Popen([hubsql, "-q", "--serve", "0", "--hub", hub, "--metrics-min-interval", str(interval)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    ready, _, _ = select.select([p.stderr], [], [], 60)
    line = p.stderr.readline().decode() if ready else ""
    if "http://127.0.0.1:" not in line:
        p.kill()
        raise RuntimeError("hubsql --serve did not start: " + line)
    return p, int(line.split("http://127.0.0.1:")[1].split("/")[0])


def scrape(port):
    start = time.perf_counter()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
    c.request("GET", "/metrics")
    body = c.getresponse().read().decode()
    c.close()
    return time.perf_counter() - start, body


def gauge(body, name):
    for line in body.splitlines():
        if line.startswith(name + " "):
            return float(line.split()[1])
    return float("nan")


def query_seconds(body):
    return sum(float(l.rsplit(" ", 1)[1]) for l in body.splitlines()
               if l.startswith("hubviews_view_query_duration_seconds{"))


def series(body):
    return sum(1 for l in body.splitlines() if l and not l.startswith("#"))


def measure(hubsql, hub, runs):
    fresh, cached, server_cached, queries = [], [], [], []
    p, port = serve(hubsql, hub, 0)
    try:
        scrape(port)  # the libraries loaded, the hub's file in the page cache
        for _ in range(runs):
            t, body = scrape(port)
            fresh.append(t)
            queries.append(query_seconds(body))
    finally:
        p.terminate()
        p.wait()
    p, port = serve(hubsql, hub, 3600)
    try:
        scrape(port)
        for _ in range(max(runs, 20)):
            t, body = scrape(port)
            cached.append(t)
            server_cached.append(gauge(body, "hubviews_scrape_duration_seconds"))
    finally:
        p.terminate()
        p.wait()
    baseline = []
    args = [hubsql, "-q", "--hub", hub, "--format", "csv"]
    for s in STATEMENTS:
        args += ["-c", s]
    # Exit status 1 where the merge view refuses the hub: the same work as the scrape's.
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        baseline.append(time.perf_counter() - start)
    med = statistics.median
    failing = [l.split('"')[1] for l in body.splitlines() if l.startswith("hubviews_view_up{") and l.endswith(" 0")]
    return {"failing": failing, "series": series(body), "fresh": med(fresh), "queries": med(queries), "cached": med(cached),
            "server_cached": med(server_cached), "hubsql": med(baseline)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--hubs", required=True)
    ap.add_argument("--source", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--smoke", action="store_true", help="the demo hub only, one run")
    a = ap.parse_args()
    hubsql, hubgen = os.path.join(a.bin, "hubsql"), os.path.join(a.bin, "hubgen")
    os.makedirs(a.hubs, exist_ok=True)
    print("%-40s %8s %12s %12s %12s %12s %12s %7s" % ("hub", "series", "cached ms", "(in server)", "fresh ms",
                                                    "(queries)", "hubsql ms", "ratio"))
    for label, name, options in HUBS[:1] if a.smoke else HUBS:
        hub = os.path.join(a.source, "examples", "demo-hub.sql") if name is None else os.path.join(a.hubs, name)
        if name and not os.path.exists(hub):
            subprocess.run([hubgen] + options + ["--out", hub], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        m = measure(hubsql, hub, 1 if a.smoke else a.runs)
        print("%-40s %8d %12.2f %12.3f %12.1f %12.1f %12.1f %7.2f" % (
            label, m["series"], m["cached"] * 1e3, m["server_cached"] * 1e3, m["fresh"] * 1e3, m["queries"] * 1e3,
            m["hubsql"] * 1e3, m["fresh"] / m["hubsql"]), flush=True)
        if m["failing"]:
            print("    (failing on this hub: %s)" % ", ".join(m["failing"]))
    print("cached: GET /metrics within --metrics-min-interval, at the client (in server: its scrape duration gauge);\n"
          "fresh: a read per scrape (queries: the statements' own time in it); hubsql: a process running the same\n"
          "statements on the hub; ratio: fresh / hubsql.")


if __name__ == "__main__":
    main()
