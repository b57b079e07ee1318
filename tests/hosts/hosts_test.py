#!/usr/bin/python3
"""The routed hub across test hosts: a hub host with the node directory, four
agent hosts with the agents' tables, a client host running hubsql and
hubsql --serve (tests/hosts/testnet.py builds them).

Every answer over the network is compared with the same hub as one SQLite
file: rows, the statement log, the trace and the page's API.  Then the
network fails: agent hosts cut off before and during a query, the hub host
cut off, a server restarted, packets lost, and many clients at once.

  hosts_test.py --hubsql B/hubsql --hubgen B/hubgen --source . [--delay MS] [--jitter MS]
  hosts_test.py ... --bench 0,1,5      the round trips and times per view query instead
"""
import argparse
import concurrent.futures
import json
import os
import re
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testnet  # noqa: E402
import served  # noqa: E402
from view_queries import QUERIES  # noqa: E402

ARGS = None
NET = None
HUBS = {}  # name -> Hub

# The statements every hub is asked: the seven tables, the report joined
# with its detail rows, the analysis tables (QUERIES[7] is the join).
API = ["/api/overview", "/api/report", "/api/graph", "/api/tables/ENQCHAINS", "/api/tables/MPLXWLM"]

CONNECT_TIMEOUT = 2
STATEMENT_TIMEOUT = 4
POOL_SIZE = int(os.environ.get("HUB_HOSTS_POOL", "4"))


class Hub:
    """One hub twice: an SQLite file, and the same rows on the hosts (the
    node directory on the hub host, each node's agent rows on one of the
    agent hosts, reached by one route per node)."""

    def __init__(self, name, source):
        self.name = name
        self.file = os.path.join(NET.folder, name + ".db")
        if source.endswith(".sql"):
            # The script's rows in a file of the hub schema.
            db = sqlite3.connect(self.file)
            for path in (os.path.join(ARGS.source, "hub/schema.sql"), source):
                with open(path) as f:
                    db.executescript(f.read())
            db.commit()
            db.close()
        else:
            os.replace(source, self.file)
        self.db = "hub_" + name
        self.conninfo = NET.conninfo("hub", self.db)
        self.placed = {}  # node -> agent host

    def load(self):
        lite = sqlite3.connect(self.file)
        tables = [r[0] for r in lite.execute("SELECT name FROM sqlite_master WHERE type = 'table'")
                  if "AT_NODE" in [c[1].upper() for c in lite.execute("PRAGMA table_info(%s)" % r[0])]]
        nodes = sorted({r[0].rstrip() for t in tables for r in lite.execute("SELECT AT_NODE FROM %s" % t)
                        if r[0] is not None and "*" not in r[0]})
        lite.close()
        for i, node in enumerate(nodes):
            self.placed[node] = testnet.AGENTS[i % len(testnet.AGENTS)]
        for host in ["hub"] + testnet.AGENTS:
            NET.psql(host, "CREATE DATABASE %s;" % self.db)
            hubsql(["--init-hub", NET.conninfo(host, self.db), "--hub", self.file], check=True)
        pg_tables = [t.lower() for t in tables]
        for host in testnet.AGENTS:
            mine = ",".join(quote(n) for n, h in self.placed.items() if h == host) or "''"
            NET.psql(host, "".join("DELETE FROM %s WHERE at_node IS NULL OR rtrim(at_node) NOT IN (%s);" % (t, mine)
                                   for t in pg_tables) + "DELETE FROM inodests;", self.db)
        routed = ",".join(quote(n) for n in self.placed) or "''"
        NET.psql("hub", "".join("DELETE FROM %s WHERE rtrim(at_node) IN (%s);" % (t, routed) for t in pg_tables)
                 + "".join("INSERT INTO hub_routes (pattern, target) VALUES (%s, %s);"
                           % (quote(n), quote(NET.conninfo(h, self.db))) for n, h in self.placed.items()),
                 self.db)

    def on(self, host):
        return [n for n, h in self.placed.items() if h == host]


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def route_targets_file():
    """The operator's list of the targets routes may reach, where hubsql takes one."""
    path = os.path.join(NET.folder, "route-targets")
    if not os.path.exists(path):
        with open(path, "w") as f:
            for host in testnet.AGENTS:
                f.write(NET.addr(host) + "\n")
    return path


def common_options(timeouts=True):
    opts = ["--connect-timeout", str(CONNECT_TIMEOUT), "--statement-timeout", str(STATEMENT_TIMEOUT)] if timeouts else []
    if "--route-targets" in HELP:
        opts += ["--route-targets", route_targets_file()]
    return opts


def hubsql(args, check=False, timeout=120, env=None):
    r = subprocess.run(NET.exec_argv("client", [ARGS.hubsql] + args), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=timeout, env=NET.client_env(**(env or {})))
    if check and r.returncode != 0:
        raise AssertionError("hubsql %s: exit %d\n%s" % (" ".join(args), r.returncode, r.stderr))
    return r


class Served:
    """hubsql --serve on the client host."""

    def __init__(self, hub, extra=(), timeouts=True):
        argv = NET.exec_argv("client", [ARGS.hubsql, "--quiet", "--hub", hub, "--serve", "0"]
                             + common_options(timeouts) + list(extra))
        self.proc, self.port, _ = served.start(argv, stdout=subprocess.DEVNULL, env=NET.client_env())

    def get(self, path, timeout=60):
        """(status, body) of a GET from the client host itself."""
        code = ("import sys, urllib.request, urllib.error\n"
                "try:\n r = urllib.request.urlopen(sys.argv[1], timeout=%d); s, b = r.status, r.read()\n"
                "except urllib.error.HTTPError as e:\n s, b = e.code, e.read()\n"
                "sys.stdout.write(str(s) + '\\n'); sys.stdout.flush(); sys.stdout.buffer.write(b)\n" % timeout)
        r = subprocess.run(NET.exec_argv("client", ["python3", "-c", code,
                                                    "http://127.0.0.1:%d%s" % (self.port, path)]),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout + 10)
        if r.returncode != 0:
            raise AssertionError("GET %s failed: %s" % (path, r.stderr.decode()))
        status, _, body = r.stdout.partition(b"\n")
        return int(status), body.decode()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        err = self.proc.stderr.read()
        self.proc.stderr.close()
        return err


def answer(hub, sql, extra=()):
    """Output, exit status, statement log and trace of one statement."""
    with tempfile.TemporaryDirectory(dir=NET.folder) as d:
        os.chmod(d, 0o777)
        log, trace = os.path.join(d, "sql.jsonl"), os.path.join(d, "trace.txt")
        r = hubsql(["--hub", hub, "--sql-log", log, "--trace", "ENQMERGE=flow+error,PLEXCFSV=flow",
                    "--trace-file", trace] + common_options() + list(extra) + [sql])
        return (r.returncode, r.stdout, r.stderr, read(log), read(trace))


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def not_shown(test, *texts):
    for t in texts:
        if isinstance(t, str):
            test.assertNotIn(NET.password, t)


class SameAnswers(unittest.TestCase):
    """Every statement, every hub: the same bytes as from the SQLite file."""

    def test_every_table_and_the_analysis(self):
        for hub in HUBS.values():
            for sql in QUERIES:
                with self.subTest(hub=hub.name, sql=sql):
                    local = answer(hub.file, sql)
                    routed = answer(hub.conninfo, sql)
                    self.assertEqual(local[0], 0, local[2])
                    self.assertEqual(routed[:2], local[:2], routed[2])
                    self.assertEqual(routed[3], local[3], "statement log")
                    self.assertEqual(routed[4], local[4], "trace")
                    not_shown(self, *routed)

    def test_the_tree(self):
        for hub in HUBS.values():
            with self.subTest(hub=hub.name):
                local = hubsql(["--hub", hub.file, "--tree"])
                routed = hubsql(["--hub", hub.conninfo, "--tree"] + common_options())
                self.assertEqual((routed.returncode, routed.stdout), (local.returncode, local.stdout), routed.stderr)

    def test_the_pages_api(self):
        hub = HUBS["generated"]
        local, routed = Served(hub.file), Served(hub.conninfo)
        try:
            for path in API + ["/api/detail?" + first_resource(local)]:
                with self.subTest(path=path):
                    self.assertEqual(routed.get(path), local.get(path))
        finally:
            local.stop()
            not_shown(self, routed.stop())


def first_resource(served):
    status, body = served.get("/api/report")
    cols = json.loads(body)["columns"]
    row = json.loads(body)["rows"][0]
    pick = dict(zip(cols, row))
    return urllib.parse.urlencode({"enqplex": pick["ENQPLEX"], "major": pick["MAJORNAME"],
                                   "minor": pick["MINORNAME"]})


def baseline_rows(hub, sql, keep):
    """The SQLite file's rows of `sql` (csv) for which keep(row) holds, in order."""
    r = hubsql(["--hub", hub.file, "--format", "csv", "--no-header", sql], check=True)
    return [line for line in r.stdout.splitlines() if keep(line.split(","))]


class Partitions(unittest.TestCase):
    def tearDown(self):
        for host in testnet.HOSTS:
            NET.heal(host)

    def test_an_agent_host_cut_off_before_a_query(self):
        hub = HUBS["generated"]
        gone = set(hub.on("agent2"))
        NET.cut("agent2")
        start = time.monotonic()
        r = hubsql(["--hub", hub.conninfo, "--format", "csv", "--no-header", "SELECT * FROM MPLXCF"]
                   + common_options())
        took = time.monotonic() - start
        # One try per target and query: the wait is one connect timeout, not one per node.
        self.assertLess(took, CONNECT_TIMEOUT + 8, r.stderr)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("640", r.stderr + "".join(answer(hub.conninfo, "SELECT * FROM MPLXCF")[2:4]))
        # The PlexHubs whose agent rows are on the cut host are skipped; the rest answer as ever.
        self.assertEqual(r.stdout.splitlines(),
                         baseline_rows(hub, "SELECT * FROM MPLXCF", lambda row: row[-1] not in gone))
        not_shown(self, r.stdout, r.stderr)

    def test_an_agent_host_cut_off_while_rows_are_fetched(self):
        hub = HUBS["generated"]
        proc = subprocess.Popen(NET.exec_argv("client", [ARGS.hubsql, "--hub", hub.conninfo, "--format", "csv",
                                                         QUERIES[7]] + common_options()),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=NET.client_env())
        time.sleep(0.2 + 20 * ARGS.delay / 1000.0)
        NET.cut("agent1")
        start = time.monotonic()
        try:
            out, err = proc.communicate(timeout=STATEMENT_TIMEOUT + 30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            self.fail("the query hung after its agent host was cut off")
        took = time.monotonic() - start
        self.assertLess(took, STATEMENT_TIMEOUT + 20)
        NET.heal("agent1")
        # No connection left behind on the agent hosts, and the next query is whole again.
        self.assertEqual(wait_for(lambda: sum(NET.connections(h, "hubsql") for h in testnet.AGENTS) == 0), True)
        local = answer(hub.file, QUERIES[7])
        self.assertEqual(answer(hub.conninfo, QUERIES[7])[:2], local[:2])
        not_shown(self, out, err)

    def test_the_hub_host_cut_off(self):
        hub = HUBS["demo"]
        NET.cut("hub")
        start = time.monotonic()
        r = hubsql(["--hub", hub.conninfo, "SELECT * FROM MPLXENQ"] + common_options())
        self.assertLess(time.monotonic() - start, CONNECT_TIMEOUT + STATEMENT_TIMEOUT + 10)
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr, r"(?i)timeout|timed out|cannot|could not")
        not_shown(self, r.stdout, r.stderr)

    def test_five_percent_loss_on_one_link(self):
        hub = HUBS["generated"]
        NET.lose("agent3", 5)
        for sql in (QUERIES[0], QUERIES[6], QUERIES[10]):
            with self.subTest(sql=sql):
                self.assertEqual(answer(hub.conninfo, sql)[:2], answer(hub.file, sql)[:2])


class AskingAhead(unittest.TestCase):
    def test_over_tcp_it_is_on_unless_turned_off(self):
        # Asking ahead leaves every answer as it is (SameAnswers runs with
        # it as the environment says); here only the round trips it saves.
        hub = HUBS["generated"]
        trips = {}
        for told in ("0", "", "1"):
            trips[told] = count_round_trips(lambda: hubsql(["--hub", hub.conninfo, "SELECT COUNT(*) FROM ENQCHAINS"]
                                                           + common_options(), check=True,
                                                           env={"HUB_ASK_AHEAD": told}))
        # This hub's phase II goes to few systems: some 8 % fewer (1,040 ->
        # 952 at 1 ms), against a difference of a few packets from run to run.
        self.assertGreater(trips["0"], 500, trips)
        self.assertLess(trips["1"], trips["0"] * 19 // 20, trips)
        self.assertLessEqual(abs(trips[""] - trips["1"]), trips["0"] // 100, trips)


class Servers(unittest.TestCase):
    def test_an_agent_server_restarted_between_two_requests(self):
        hub = HUBS["generated"]
        local, routed = Served(hub.file), Served(hub.conninfo)
        try:
            want = local.get("/api/overview")
            self.assertEqual(routed.get("/api/overview"), want)
            NET.restart_pg("agent4")
            self.assertEqual(routed.get("/api/overview"), want)
        finally:
            local.stop()
            routed.stop()

    def test_32_clients_at_once(self):
        # Requests beyond the pool wait their turn (within the default
        # timeouts: the short ones of the partition tests are not for a queue).
        # The demo hub: the generated hub's graph alone is some 6,000 round
        # trips, past the page's time limit at this delay with 16 at once.
        hub = HUBS["demo"]
        local, routed = Served(hub.file), Served(hub.conninfo, ["--pool-size", str(POOL_SIZE)], timeouts=False)
        try:
            want = {p: local.get(p) for p in ("/api/overview", "/api/graph")}
            peak = {h: 0 for h in testnet.AGENTS}
            took = []
            deadline = time.monotonic() + 20

            def client(i):
                got = []
                for round_ in range(3):
                    if time.monotonic() > deadline:
                        break
                    path = ("/api/overview", "/api/graph")[(i + round_) % 2]
                    start = time.monotonic()
                    got.append((path, routed.get(path)))
                    took.append(time.monotonic() - start)
                return got

            with concurrent.futures.ThreadPoolExecutor(32) as pool:
                futures = [pool.submit(client, i) for i in range(32)]
                while not all(f.done() for f in futures) and time.monotonic() < deadline + 60:
                    for h in testnet.AGENTS:
                        peak[h] = max(peak[h], NET.connections(h))
                    time.sleep(0.2)
                for f in futures:
                    for path, got in f.result(timeout=120):
                        self.assertEqual(got[0], want[path][0], got[1][:300])
                        self.assertEqual(got, want[path], path)
            for h, n in peak.items():
                self.assertLessEqual(n, POOL_SIZE, "connections to %s" % h)
            print("\n32 clients: peak connections per agent host %s, requests %d, longest %.1f s, median %.2f s"
                  % (peak, len(took), max(took), statistics.median(took)), file=sys.stderr)
        finally:
            local.stop()
            routed.stop()


def wait_for(predicate, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.2)
    return predicate()


# ---- the benchmark -----------------------------------------------------------

def bench(delays):
    """Round trips and time per view query at each delay, against the floor
    the network sets: round trips times the round trip, plus the query's
    time on this machine with no delay."""
    rows = []
    # ENQCHAINS once more without asking ahead (on by default over TCP),
    # for what it saves.
    jobs = [("MPLXCF over every PlexHub", "SELECT * FROM MPLXCF", 5, {}),
            ("report with phase II", "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'", 5, {}),
            ("ENQCHAINS", "SELECT COUNT(*) FROM ENQCHAINS", 2, {}),
            ("ENQCHAINS, not asked ahead", "SELECT COUNT(*) FROM ENQCHAINS", 2, {"HUB_ASK_AHEAD": "0"})]
    base = {}
    for delay in delays:
        setup(delay, ARGS.jitter, bench_hub=True)
        try:
            rtt = NET.round_trip_ms("client", "agent1")
            hub = HUBS["bench"]
            for name, sql, runs, env in jobs:
                trips = count_round_trips(lambda: hubsql(["--hub", hub.conninfo, sql] + common_options(),
                                                         check=True, env=env))
                times = []
                for _ in range(runs):
                    start = time.perf_counter()
                    hubsql(["--hub", hub.conninfo, sql] + common_options(), check=True, env=env)
                    times.append(time.perf_counter() - start)
                local = []
                for _ in range(runs):
                    start = time.perf_counter()
                    hubsql(["--hub", hub.file, sql], check=True)
                    local.append(time.perf_counter() - start)
                t = statistics.median(times) * 1000
                base.setdefault(name, t)
                floor = trips * rtt + base[name]
                rows.append((delay, name, rtt, trips, statistics.median(local) * 1000, t, floor, t / floor))
        finally:
            teardown()
    print("| delay | job | round trip | round trips | SQLite file | routed | floor | routed / floor |")
    print("|---|---|---|---|---|---|---|---|")
    for d, name, rtt, trips, lite, t, floor, ratio in rows:
        print("| %g ms | %s | %.2f ms | %d | %.1f ms | %.1f ms | %.1f ms | %.2f× |"
              % (d, name, rtt, trips, lite, t, floor, ratio))


def count_round_trips(action):
    """Client packets that carry a request (TCP segments with PSH set,
    leaving the client): one per message the client waits on."""
    NET._nft("client", "table inet hubfault {\n  counter trips { }\n"
                       "  chain o { type filter hook output priority 0; "
                       "oifname \"eth0\" tcp flags & psh == psh counter name trips; }\n}\n")
    try:
        action()
        out = testnet.run(NET.exec_argv("client", ["nft", "list", "counter", "inet", "hubfault", "trips"])).stdout
        return int(re.search(r"packets (\d+)", out).group(1))
    finally:
        NET.heal("client")


# ---- set-up --------------------------------------------------------------------

HELP = ""


def setup(delay, jitter, bench_hub=False):
    global NET, HELP
    HELP = subprocess.run([ARGS.hubsql, "--help"], stdout=subprocess.PIPE, text=True).stdout
    folder = tempfile.mkdtemp(prefix="hub-hosts.", dir="/tmp")
    os.chmod(folder, 0o755)
    NET = testnet.Net(folder, delay, jitter, prefix="hubnet%d" % os.getpid())
    NET.up()
    NET.start_pg(["hub"] + testnet.AGENTS)
    HUBS.clear()
    if bench_hub:
        generate("bench", ["--sysplexes", "32", "--enqplexes", "4", "--resources", "20", "--phase2-share", "1"])
        return
    HUBS["demo"] = Hub("demo", os.path.join(ARGS.source, "examples/demo-hub.sql"))
    HUBS["deadlock"] = Hub("deadlock", os.path.join(ARGS.source, "examples/deadlock-hub.sql"))
    generate("generated", ["--sysplexes", "16", "--enqplexes", "4", "--resources", "20", "--phase2-share", "0.5"])
    for hub in HUBS.values():
        hub.load()


def generate(name, options):
    out = os.path.join(NET.folder, name + ".gen.db")
    subprocess.run([ARGS.hubgen, "--out", out] + options, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    HUBS[name] = Hub(name, out)
    if name == "bench":
        HUBS[name].load()


def teardown():
    if NET is not None:
        NET.down()
        subprocess.run(["rm", "-rf", NET.folder])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--hubsql", required=True)
    parser.add_argument("--hubgen", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--delay", type=float, default=0.0, help="one-way delay in ms on the servers' links")
    parser.add_argument("--jitter", type=float, default=0.0)
    parser.add_argument("--bench", help="delays to measure, e.g. 0,1,5")
    ARGS, rest = parser.parse_known_args()
    signal.signal(signal.SIGTERM, lambda *a: (teardown(), sys.exit(1)))
    if ARGS.bench:
        bench([float(d) for d in ARGS.bench.split(",")])
        return 0
    try:
        setup(ARGS.delay, ARGS.jitter)
        prog = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
        return 0 if prog.result.wasSuccessful() else 1
    finally:
        teardown()


if __name__ == "__main__":
    sys.exit(main())
