#!/usr/bin/python3
"""The page's history parts in headless Chromium: hubsql --serve --history
on a history recorded over a hub that changed between snapshots.  The tile
chart, how long report rows have been contended, the timeline of episodes
and the time control that shows the page as it was.

  history_browser_test.py --hubsql build/bin/hubsql --source . --out build/web-screenshots
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as bt  # noqa: E402  (its driver, options and helpers)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

T0 = 1800000000  # 2027-01-15T08:00:00Z
HEAD = ("INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES ('PLEXT:SYST:PLEXVIEW', "
        "'PLEXT:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');\n"
        "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) "
        "VALUES ('PLEXT:GATEWAY', 'SYST', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXT:SYST:PLEXVIEW', 'PLEXT');\n")


def hub(*resources):
    """A hub script: each resource (minor, holder, [(waiter, wait)]) at PLEXT."""
    text = HEAD
    for minor, holder, waiters in resources:
        longest = max(w for _, w in waiters)
        for job, waits, wait in [(holder, False, 0)] + [(w, True, t) for w, t in waiters]:
            asid = sum(map(ord, job))  # one address space per job: a job is one task
            text += ("INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, "
                     "WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES "
                     "('PLEXT:GATEWAY', 'SYSDSN', '%s', 1, %d, %d, '%s', '%s', 'SYST', 0, 0, %d, %d, 'YES', "
                     "'PLEXT:SYST:PLEXVIEW', 0);\n" % (minor, len(waiters), longest, "" if waits else job,
                                                       job if waits else "", asid, wait))
    return text


# One snapshot a minute: DATA.A grows and ends, DATA.B stays from the third on,
# and two jobs deadlock for two snapshots.
STEPS = [
    hub(("DATA.A", "OWNA", [("WAITA", 50)])),
    hub(("DATA.A", "OWNA", [("WAITA", 110), ("WAITB", 30)])),
    hub(("DATA.B", "OWNB", [("WAITC", 20)])),
    hub(("DATA.B", "OWNB", [("WAITC", 80)]), ("DATA.X", "JOBX", [("JOBY", 40)]), ("DATA.Y", "JOBY", [("JOBX", 30)])),
    hub(("DATA.B", "OWNB", [("WAITC", 140)]), ("DATA.X", "JOBX", [("JOBY", 100)]), ("DATA.Y", "JOBY", [("JOBX", 90)])),
    hub(("DATA.B", "OWNB", [("WAITC", 200)])),
]


class History(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.history = os.path.join(cls.dir.name, "h.db")
        cls.hub = os.path.join(cls.dir.name, "hub.sql")
        for i, text in enumerate(STEPS):
            with open(cls.hub, "w") as f:
                f.write(text)
            subprocess.run([bt.ARGS.hubsql, "--record", "--snapshots", "1", "--hub", cls.hub, "--history", cls.history],
                           check=True, env=dict(os.environ, HUBSQL_HISTORY_CLOCK=str(T0 + 60 * i)))
        cls.served = bt.chromium.Served(bt.ARGS.hubsql, ["--hub", cls.hub, "--history", cls.history])
        cls.url = cls.served.url

    @classmethod
    def tearDownClass(cls):
        assert cls.served.stop() == 0
        cls.dir.cleanup()

    def setUp(self):
        bt.open_page(self.url)
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(
            lambda d: int(d.execute_script("return document.body.dataset.historyDrawn || 0")) >= 1)

    def wait_drawn(self, n):
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(
            lambda d: int(d.execute_script("return document.body.dataset.historyDrawn || 0")) >= n)

    def test_each_tile_charts_its_longest_wait_over_the_day(self):
        chart = bt.css('#tiles .tile[data-plex="PLEXT"] svg.spark')
        self.assertEqual(len(chart), 1)
        self.assertEqual(chart[0].get_attribute("data-points"), str(len(STEPS)))
        self.assertIn("at most 200, now 200", chart[0].get_attribute("aria-label"))
        points = chart[0].find_element(By.TAG_NAME, "polyline").get_attribute("points").split()
        self.assertEqual(len(points), len(STEPS))
        self.assertEqual(points[-1].split(",")[1], "2.0")  # the last, highest value at the top

    def test_a_long_window_merges_snapshots_close_in_time(self):
        # 720 hours over one sysplex: buckets of 288 s, each its largest value.
        with urllib.request.urlopen(self.url + "api/history/series?table=MPLXENQ&column=MAXWAITTM&hours=720",
                                    timeout=10) as r:
            rows = json.load(r)["rows"]
        self.assertEqual(rows, [[5, (T0 + 240) * 1000, "PLEXT", 140], [6, (T0 + 300) * 1000, "PLEXT", 200]])

    def test_report_rows_say_how_long_they_have_been_contended(self):
        rows = {r.get_attribute("data-key"): r for r in bt.css("#report-body tr.resource")}
        self.assertEqual(len(rows), 1)
        since = list(rows.values())[0].find_elements(By.CSS_SELECTOR, ".since")
        self.assertEqual([s.text for s in since], ["contended for 3 min"])  # since 08:02, now 08:05

    def test_the_timeline_has_a_bar_per_episode_rings_in_red(self):
        bars = bt.css("#timeline rect.bar")
        kinds = sorted(b.get_attribute("data-kind") for b in bars)
        self.assertEqual(kinds, ["resource"] * 4 + ["ring"])  # DATA.A, DATA.B, DATA.X, DATA.Y; one ring
        ring = bt.css("#timeline rect.bar.ring")[0]
        self.assertEqual(ring.value_of_css_property("fill"), "rgb(198, 40, 40)")
        self.assertIn("JOBX@SYST JOBY@SYST", ring.get_attribute("aria-label"))
        # A click opens the detail rows of the snapshot nearest that time.
        first = [b for b in bars if "DATA.A" in b.get_attribute("aria-label")][0]
        first.click()
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(lambda d: bt.css("#timeline-detail tr.task"))
        text = bt.css("#timeline-detail")[0].text
        self.assertRegex(text, r"PLEXT SYSDSN DATA\.A at 2027-01-15T08:0[01]:00Z \(snapshot [12]\)")
        jobs = [r.find_element(By.CSS_SELECTOR, "td").text for r in bt.css("#timeline-detail tr.task")]
        self.assertEqual(jobs[0], "OWNA")
        self.assertIn("WAITA", jobs)

    def test_the_time_control_shows_the_page_as_it_was(self):
        # The slider stands for the snapshots once the timeline has them.
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(
            lambda d: int(d.execute_script("return document.getElementById('history-time').max")) >= 1,
            "the timeline has no snapshots: " + bt.css("#timeline-detail")[0].text)
        drawn = int(bt.DRIVER.execute_script("return document.body.dataset.historyDrawn"))
        # The second snapshot: DATA.A with two waiters, the longest 110.
        bt.DRIVER.execute_script("const s = document.getElementById('history-time'); s.value = 1;"
                                 "s.dispatchEvent(new Event('change'));")
        self.wait_drawn(drawn + 1)
        self.assertEqual(bt.DRIVER.execute_script("return document.body.dataset.historyAt"), "2",
                         bt.css("#timeline-detail")[0].text)
        self.assertIn("as it was at 2027-01-15T08:01:00Z", bt.css("#history-at")[0].text)
        rows = bt.css("#report-body tr.resource")
        self.assertEqual([json.loads(r.get_attribute("data-key"))[2].strip() for r in rows], ["DATA.A"])
        self.assertEqual(rows[0].find_elements(By.CSS_SELECTOR, "td")[-1].text, "110")
        enq = bt.css('#tiles .tile[data-plex="PLEXT"] li[data-summary="enq"] .value')[0].text
        self.assertTrue(enq.startswith("110"), enq)
        # Its detail rows are the snapshot's too.
        rows[0].click()
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(lambda d: bt.css("#report-body tr.detail tr.task"))
        jobs = [r.find_element(By.CSS_SELECTOR, "td").text for r in bt.css("#report-body tr.detail tr.task")]
        self.assertEqual(jobs, ["OWNA", "WAITA", "WAITB"])
        # Live again.
        bt.css("#history-live")[0].click()
        self.wait_drawn(drawn + 2)
        self.assertIsNone(bt.DRIVER.execute_script("return document.body.dataset.historyAt || null"))
        rows = bt.css("#report-body tr.resource")
        self.assertEqual([json.loads(r.get_attribute("data-key"))[2].strip() for r in rows], ["DATA.B"])

    def test_screenshot(self):
        os.makedirs(bt.ARGS.out, exist_ok=True)
        drawn = int(bt.DRIVER.execute_script("return document.getElementById('history').dataset.loaded"))
        bt.DRIVER.execute_script("const w = document.getElementById('history-window'); w.value = '1';"
                                 "w.dispatchEvent(new Event('change'));")
        WebDriverWait(bt.DRIVER, bt.WAIT_SECONDS).until(
            lambda d: int(d.execute_script("return document.getElementById('history').dataset.loaded")) > drawn)
        section = bt.css("#history")[0]
        bt.DRIVER.execute_script("arguments[0].scrollIntoView({block: 'end'})", section)
        section.screenshot(os.path.join(bt.ARGS.out, "history-light.png"))


class Refusals(unittest.TestCase):
    def get(self, url, token=None):
        request = urllib.request.Request(url, headers={"Authorization": "Bearer " + token} if token else {})
        try:
            with urllib.request.urlopen(request, timeout=10) as r:
                return r.status, json.load(r)
        except urllib.error.HTTPError as e:
            return e.code, json.load(e)

    def serve(self, args, env=None):
        served = bt.chromium.Served(bt.ARGS.hubsql, args, env)
        return served, served.url

    def stop(self, served):
        self.assertEqual(served.stop(), 0)

    def test_without_a_history_and_without_the_token(self):
        proc, url = self.serve([])
        try:
            status, body = self.get(url + "api/history/snapshots")
            self.assertEqual((status, body["status"]), (404, 404))
            self.assertIn("--history FILE", body["error"])
            self.assertEqual(bt.DRIVER.execute_script("return 1"), 1)
        finally:
            self.stop(proc)
        with tempfile.TemporaryDirectory() as d:
            history = os.path.join(d, "h.db")
            subprocess.run([bt.ARGS.hubsql, "--record", "--snapshots", "1", "--history", history], check=True)
            proc, url = self.serve(["--history", history], {"HUBSQL_TOKEN": "a-token-of-twenty-chars"})
            try:
                self.assertEqual(self.get(url + "api/history/snapshots")[0], 401)
                status, body = self.get(url + "api/history/snapshots?hours=0", "a-token-of-twenty-chars")
                self.assertEqual(status, 400)
                status, body = self.get(url + "api/history/snapshots", "a-token-of-twenty-chars")
                self.assertEqual((status, len(body["rows"])), (200, 1))
            finally:
                self.stop(proc)


if __name__ == "__main__":
    sys.argv[0] = __file__
    bt.main()
