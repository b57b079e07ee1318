#!/usr/bin/python3
"""The live page in a real browser: headless Chromium driven through
chromedriver, against hubsql --serve on the demo hub and on hubs made to
fail or to carry hostile names.  Saves screenshots (light and dark,
overview and graph) into --out.

  browser_test.py --hubsql build/bin/hubsql --source . --out build/web-screenshots
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import chromium  # noqa: E402  (hubsql --serve and the browser, as every page test starts them)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

ARGS = None
DRIVER = None
WAIT_SECONDS = chromium.WAIT_SECONDS


def Served(hub, env=None):  # noqa: N802  (used as the class it stands for)
    """hubsql --serve on `hub`."""
    return chromium.Served(ARGS.hubsql, ["--hub", hub], env)


def open_page(url, refreshes=1):
    """Loads the page and waits for its first refresh to have drawn."""
    DRIVER.get("about:blank")
    DRIVER.get(url)
    wait_refreshes(refreshes)


def wait_refreshes(n):
    WebDriverWait(DRIVER, WAIT_SECONDS).until(
        lambda d: int(d.execute_script("return document.body.dataset.refreshes || 0")) >= n)


def refreshes():
    return int(DRIVER.execute_script("return document.body.dataset.refreshes || 0"))


def css(selector):
    return DRIVER.find_elements(By.CSS_SELECTOR, selector)


def set_dark(dark):
    DRIVER.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})


def demo_hub():
    return os.path.join(ARGS.source, "examples", "demo-hub.sql")


class OnTheDemoHub(unittest.TestCase):
    """The demo hub served once for the class; each test on a fresh page
    with nothing kept from the one before."""

    @classmethod
    def setUpClass(cls):
        cls.served = Served(demo_hub())

    @classmethod
    def tearDownClass(cls):
        assert cls.served.stop() == 0

    def setUp(self):
        DRIVER.get(self.served.url)
        DRIVER.execute_script("localStorage.clear(); sessionStorage.clear();")
        open_page(self.served.url)


class DemoHub(OnTheDemoHub):
    """What an operator sees on the demo hub."""

    def test_tiles_of_the_online_sysplexes_coloured_by_threshold(self):
        plexes = [t.get_attribute("data-plex") for t in css("#tiles .tile")]
        self.assertEqual(plexes, ["PLEXA", "PLEXB", "PLEXC"])  # PLEXD's PlexHub is offline
        for tile in css("#tiles .tile"):
            self.assertEqual(len(tile.find_elements(By.CSS_SELECTOR, "li")), 6)
        wlm = {t.get_attribute("data-plex"): t.find_element(By.CSS_SELECTOR, "li[data-summary=wlm]")
               for t in css("#tiles .tile")}
        # PI 210, 140 and 115 against the defaults 100 (warning) and 200 (problem).
        self.assertIn("level-bad", wlm["PLEXB"].get_attribute("class"))
        self.assertIn("PAYONL", wlm["PLEXB"].text)
        self.assertIn("level-warn", wlm["PLEXA"].get_attribute("class"))
        self.assertIn("level-warn", wlm["PLEXC"].get_attribute("class"))
        cf = css(".tile[data-plex=PLEXC] li[data-summary=cf]")[0]
        self.assertIn("level-ok", cf.get_attribute("class"))  # 0 problem users
        self.assertIn("Refreshed", css("#refreshed")[0].text)
        self.assertTrue(css("#banner")[0].get_attribute("hidden"))

    def test_thresholds_changed_in_settings_are_kept(self):
        css("#settings-toggle")[0].click()
        field = css("#th-wlm-1")[0]
        field.clear()
        field.send_keys("110")
        css("#settings-form button[type=submit]")[0].click()
        wait_refreshes(2)
        self.assertIn("level-bad", css(".tile[data-plex=PLEXC] li[data-summary=wlm]")[0].get_attribute("class"))
        open_page(self.served.url)  # a new load reads them back from local storage
        self.assertIn("level-bad", css(".tile[data-plex=PLEXC] li[data-summary=wlm]")[0].get_attribute("class"))
        css("#settings-toggle")[0].click()
        css("#settings-reset")[0].click()
        self.assertIn("level-warn", css(".tile[data-plex=PLEXC] li[data-summary=wlm]")[0].get_attribute("class"))

    def test_report_sorts_filters_and_opens_detail_in_place(self):
        # A header says what its column holds, unit and all, as --list does.
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("button[data-sort=MAXWAITTM]")[0].get_attribute("title"))
        self.assertIn("the agent's unit", css("button[data-sort=MAXWAITTM]")[0].get_attribute("title"))
        rows = css("#report-body tr.resource")
        self.assertEqual(len(rows), 7)
        waits = [int(r.find_elements(By.CSS_SELECTOR, "td")[6].text) for r in rows]
        self.assertEqual(waits, sorted(waits, reverse=True))  # longest wait first
        css("button[data-sort=MAXWAITTM]")[0].click()
        waits = [int(r.find_elements(By.CSS_SELECTOR, "td")[6].text) for r in css("#report-body tr.resource")]
        self.assertEqual(waits, sorted(waits))

        css("#filter-enqplex option[value=PLEXA]")[0].click()
        self.assertEqual(len(css("#report-body tr.resource")), 3)
        css("#filter-enqplex option[value='']")[0].click()
        css("#filter-major")[0].send_keys("sysdsn")
        self.assertEqual(len(css("#report-body tr.resource")), 3)
        css("#filter-wait")[0].send_keys("100")
        self.assertEqual(len(css("#report-body tr.resource")), 2)
        css("#filter-major")[0].clear()
        css("#filter-wait")[0].clear()
        DRIVER.execute_script("document.getElementById('filter-major').dispatchEvent(new Event('input'));")

        payroll = [r for r in css("#report-body tr.resource") if "PROD.PAYROLL.MASTER" in r.text][0]
        key = payroll.get_attribute("data-key")
        payroll.click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
        detail = css("tr.detail")[0]
        self.assertEqual(detail.find_element(By.XPATH, "preceding-sibling::tr[1]").get_attribute("data-key"), key)
        tasks = [t.text for t in detail.find_elements(By.CSS_SELECTOR, "tr.task")]
        self.assertEqual(len(tasks), 4)
        self.assertTrue(any(t.startswith("PAYUPDT true owner SYSE") for t in tasks), tasks)
        self.assertTrue(any(t.startswith("PAYRPT2 waiter SYSD 118 905") for t in tasks), tasks)

    def test_detail_opens_from_the_keyboard(self):
        button = css("#report-body tr.resource button.expander")[0]
        button.send_keys(Keys.ENTER)
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
        self.assertEqual(css("#report-body button.expander")[0].get_attribute("aria-expanded"), "true")

    def test_graph_marks_owners_and_shows_a_card(self):
        nodes = css("#graph-svg g.node")
        labels = {n.get_attribute("aria-label") for n in nodes}
        self.assertEqual(len([n for n in nodes if n.get_attribute("data-kind") == "task"]), 17)  # as ENQWAITERS and ENQBLOCKERS count them
        owner = css("#graph-svg g.node.true-owner[aria-label^='PAYUPDT']")
        self.assertEqual(len(owner), 1)
        self.assertEqual(len(css("#graph-svg g.node.mim[aria-label^='MIMGR1']")), 1)
        missing = css("#graph-svg g.node.missing")
        self.assertEqual(len(missing), 1)
        self.assertIn("CATALOG.SHARED.UCAT", missing[0].get_attribute("aria-label"))
        self.assertTrue(any(label.startswith("BILLRPT") for label in labels))
        self.assertFalse(css("#graph-svg .edge.deadlock"))
        # The longest chain first: CATBKUP (root of the 1820 s wait) in the top row.
        top = min(css("#graph-svg g.node"), key=lambda n: (n.rect["y"], n.rect["x"]))
        self.assertTrue(top.get_attribute("aria-label").startswith("CATBKUP"), top.get_attribute("aria-label"))

        DRIVER.execute_script("arguments[0].focus()", css("#graph-svg g.node[aria-label^='PAYRPT2']")[0])
        card = css("#card")[0]
        self.assertTrue(card.is_displayed())
        self.assertIn("SYSD", card.text)
        self.assertIn("118", card.text)
        self.assertIn("905", card.text)
        self.assertNotIn("905 s", card.text)  # the agent's unit is not known
        DRIVER.find_element(By.TAG_NAME, "body").send_keys(Keys.ESCAPE)
        self.assertFalse(card.is_displayed())

        # Every label fits its box, and the drawing holds its last band whole.
        overflowing = DRIVER.execute_script("""
            return [...document.querySelectorAll('#graph-svg g.node')].filter(g => {
              const w = g.querySelector('rect').getBBox().width;
              return [...g.querySelectorAll('text')].some(t => t.getBBox().x + t.getBBox().width > w);
            }).map(g => g.getAttribute('aria-label'));""")
        self.assertEqual(overflowing, [])
        svg_box = css("#graph-svg")[0].rect
        lowest = max(n.rect["y"] + n.rect["height"] for n in css("#graph-svg g.node"))
        self.assertLessEqual(lowest, svg_box["y"] + svg_box["height"])
        # Each band is named: the first by the resource its root is waited for on.
        labels = [t.text for t in css("#graph-svg .band-label")]
        self.assertIn("CATALOG.PLEXA.UCAT01", labels[0])
        self.assertTrue(any(l.startswith("Owner not visible") and "CATALOG.SHARED.UCAT" in l for l in labels), labels)

        width = int(css("#graph-svg")[0].get_attribute("width"))
        css("#zoom-in")[0].click()
        self.assertGreater(int(css("#graph-svg")[0].get_attribute("width")), width)

    def test_pause_stops_the_refresh(self):
        pause = css("#pause")[0]
        pause.click()
        self.assertEqual(pause.get_attribute("aria-pressed"), "true")
        self.assertIn("paused", css("#refreshed")[0].text)
        pause.click()
        self.assertIn("every 30 s", css("#refreshed")[0].text)

    def test_screenshots_light_and_dark(self):
        os.makedirs(ARGS.out, exist_ok=True)
        DRIVER.set_window_size(1400, 1500)  # the whole graph of the demo hub
        for dark in (False, True):
            set_dark(dark)
            background = DRIVER.execute_script("return getComputedStyle(document.body).backgroundColor")
            self.assertEqual(background, "rgb(17, 20, 24)" if dark else "rgb(246, 247, 249)")
            theme = "dark" if dark else "light"
            for section in ("overview", "graph"):
                # Below the sticky header, whole in the window.
                element = css("#" + section)[0]
                DRIVER.execute_script("arguments[0].scrollIntoView({block: 'end'})", element)
                element.screenshot(os.path.join(ARGS.out, "%s-%s.png" % (section, theme)))
        set_dark(False)
        DRIVER.set_window_size(1400, 1000)


class DeadlockHub(unittest.TestCase):
    def test_the_ring_is_red(self):
        served = Served(os.path.join(ARGS.source, "examples", "deadlock-hub.sql"))
        try:
            open_page(served.url)
            red = css("#graph-svg .edge.waits.deadlock")
            self.assertEqual(len(red), 2)  # ACCTUPD <-> LEDGUPD
            ring = {n.get_attribute("aria-label").split(",")[0] for n in css("#graph-svg g.node.deadlock")}
            self.assertEqual(ring, {"ACCTUPD", "LEDGUPD"})
            self.assertEqual(len(css("#graph-svg .edge.waits:not(.deadlock)")), 1)  # ACCTRPT
            # Named at the top of the page, as the tree writes it.
            box = css("#deadlocks")[0]
            self.assertTrue(box.is_displayed())
            self.assertEqual([r.text for r in css("#deadlocks .ring")], ["ACCTUPD@SYSP <- LEDGUPD@SYSQ <- ACCTUPD@SYSP"])
            self.assertIn("FINPLEX", box.text)
            self.assertLess(box.rect["y"], css("#overview")[0].rect["y"])
        finally:
            self.assertEqual(served.stop(), 0)


class FailingAndHostileHubs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hubweb")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_a_failing_view_shows_the_banner_and_keeps_the_last_good_data(self):
        hub = os.path.join(self.dir, "hub.sql")
        shutil.copy(demo_hub(), hub)
        served = Served(hub)
        try:
            open_page(served.url)
            self.assertEqual(len(css("#report-body tr.resource")), 7)
            # The collector rewrites the hub: the next refresh reads the new file.
            shutil.copy(os.path.join(ARGS.source, "tests", "e2e", "hubs", "enqmerge-name-too-long.sql"), hub)
            n = refreshes()
            css("#refresh-now")[0].click()
            wait_refreshes(n + 1)
            banner = css("#banner")[0]
            self.assertTrue(banner.is_displayed())
            self.assertIn("MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71)", banner.text)
            self.assertEqual(len(css("#report-body tr.resource")), 7)
            self.assertIn("stale", css("#report")[0].get_attribute("class"))
            self.assertIn("stale: last good data at", css("#report .stale-note")[0].text)
            self.assertIn("PLX1", [t.get_attribute("data-plex") for t in css("#tiles .tile")])
            self.assertNotIn("stale", css("#overview")[0].get_attribute("class"))
            # And back: the banner goes, the data is fresh again.
            shutil.copy(demo_hub(), hub)
            css("#refresh-now")[0].click()
            wait_refreshes(n + 2)
            self.assertFalse(banner.is_displayed())
            self.assertNotIn("stale", css("#report")[0].get_attribute("class"))
        finally:
            self.assertEqual(served.stop(), 0)

    def test_hostile_names_show_as_text(self):
        hostile = "<img src=x onerror=alert(1)>"
        with open(demo_hub()) as f:
            text = f.read()
        # A resource name, a DASD group and a job name (8 characters) of markup.
        text = text.replace("PROD.BILLING.DAILY.G0412V00", hostile).replace("SGPROD_BATCH_WORK", hostile)
        text = text.replace("BILLJOB1", "<b>X</b>")
        hub = os.path.join(self.dir, "hostile.sql")
        with open(hub, "w") as f:
            f.write(text)
        served = Served(hub)
        try:
            DRIVER.get(served.url)
            DRIVER.execute_script("window.alerted = false; window.alert = () => { window.alerted = true; };")
            open_page(served.url)
            DRIVER.execute_script("window.alerted = false; window.alert = () => { window.alerted = true; };")
            row = [r for r in css("#report-body tr.resource") if hostile in r.text]
            self.assertEqual(len(row), 1)
            row[0].click()
            WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
            self.assertIn(hostile, css(".tile[data-plex=PLEXA] li[data-summary=das]")[0].text)
            self.assertIn("<b>X</b>", css("tr.detail")[0].text)
            self.assertTrue(css("#graph-svg g.node[aria-label^='<b>X</b>']"))
            self.assertEqual(css("img"), [])
            self.assertEqual(css("b"), [])
            self.assertFalse(DRIVER.execute_script("return window.alerted"))
        finally:
            self.assertEqual(served.stop(), 0)

    def test_the_token_from_the_address(self):
        token = "a-token-of-enough-length"
        served = Served(demo_hub(), {"HUBSQL_TOKEN": token})
        try:
            open_page(served.url)
            self.assertIn("this server needs its access token", css("#banner")[0].text)
            open_page(served.url + "#token=" + token)
            self.assertEqual(len(css("#tiles .tile")), 3)
            self.assertTrue(css("#banner")[0].get_attribute("hidden"))
            self.assertNotIn("token", DRIVER.current_url)  # taken out of the address
        finally:
            self.assertEqual(served.stop(), 0)


class ViewsOfTheDemoHub(OnTheDemoHub):
    """What is kept in the address, downloaded, asked in SQL, and read at 420 px."""

    def test_filters_sort_and_open_resource_are_a_shareable_link(self):
        css("#filter-enqplex option[value=PLEXA]")[0].click()
        css("button[data-sort=MAXWAITTM]")[0].click()  # ascending
        rows = css("#report-body tr.resource")
        rows[0].click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
        link = DRIVER.current_url
        DRIVER.get("about:blank")
        open_page(link)
        self.assertEqual(css("#filter-enqplex")[0].get_attribute("value"), "PLEXA")
        waits = [int(r.find_elements(By.CSS_SELECTOR, "td")[6].text) for r in css("#report-body tr.resource")]
        self.assertEqual(waits, [95, 210, 1820])
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
        self.assertIn("SPFEDIT", css("tr.detail")[0].find_element(By.XPATH, "preceding-sibling::tr[1]").text)

    def test_report_and_detail_download_as_csv_and_json(self):
        css("#filter-enqplex option[value=PLEXMIM]")[0].click()
        saved = tempfile.mkdtemp(prefix="hubweb")
        self.addCleanup(shutil.rmtree, saved)
        DRIVER.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": saved})

        def fetched(name):
            css("a[data-download='%s']" % name)[0].click()
            path = os.path.join(saved, name)
            WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: os.path.exists(path))
            with open(path, newline="") as f:
                return f.read()
        lines = fetched("report.csv").splitlines()
        self.assertEqual(lines[0], '"ENQPLEX","MAJORNAME","MINORNAME","OWNTASKCT","WAITTASKCT","MAXWAITTM"')
        self.assertEqual(len(lines), 1 + 4)  # the filtered rows
        self.assertEqual(lines[1], '"PLEXMIM","SYSDSN","PROD.PAYROLL.MASTER","2","2","905"')
        report = __import__("json").loads(fetched("report.json"))
        self.assertEqual([r["MAXWAITTM"] for r in report], [905, 415, 120, 75])
        [r for r in css("#report-body tr.resource") if "PROD.PAYROLL.MASTER" in r.text][0].click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
        detail = __import__("json").loads(fetched("detail-PLEXMIM-SYSDSN-PROD.PAYROLL.MASTER.json"))
        self.assertEqual(sorted(d["TRUEOWNER"] for d in detail), [0, 64, 64, 128])

    def test_the_sql_box_runs_a_select_and_shows_a_refusal(self):
        box = css("#sql-text")[0]
        box.clear()
        box.send_keys("SELECT JOBNAME, WAITTIME FROM ENQWAITERS WHERE WAITTIME > 900")
        css("#sql-form button[type=submit]")[0].click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: "row" in css("#sql-status")[0].text)
        self.assertEqual([r.text for r in css("#sql-table tbody tr")], ["BILLRPT 1820", "PAYRPT2 905"])
        self.assertEqual(css("#sql-status")[0].text, "2 rows")
        box.clear()
        box.send_keys("DELETE FROM MCFSTRCT")
        css("#sql-form button[type=submit]")[0].click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: "error" in css("#sql-status")[0].get_attribute("class"))
        self.assertTrue(css("#sql-status")[0].text)
        self.assertEqual(css("#sql-table tbody tr"), [])

    def test_no_word_is_broken_at_420_px(self):
        DRIVER.set_window_size(420, 1000)
        try:
            open_page(self.served.url)
            css("#report-body tr.resource")[0].click()
            WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: css("tr.detail tr.task"))
            # A word drawn on two lines has two boxes; text in the graph and the SQL box does not wrap.
            broken = DRIVER.execute_script("""
                const broken = [];
                const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
                for (let n = walk.nextNode(); n; n = walk.nextNode()) {
                  if (n.parentElement.closest('svg, textarea, [hidden], script, style')) continue;
                  for (const m of n.data.matchAll(/\\S+/g)) {
                    const r = document.createRange();
                    r.setStart(n, m.index); r.setEnd(n, m.index + m[0].length);
                    const lines = new Set([...r.getClientRects()].filter(x => x.width > 0).map(x => Math.round(x.top)));
                    if (lines.size > 1) broken.push(m[0]);
                  }
                }
                return broken;""")
            self.assertEqual(broken, [])
        finally:
            DRIVER.set_window_size(1400, 1000)


class MissingData(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hubweb")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_a_sysplex_without_rows_shows_no_data_not_ok(self):
        with open(demo_hub()) as f:
            text = f.read()
        # PLEXC's agent has no coupling facility structure: the view answers blanks and zeros.
        plexc = ("INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES\n"
                 "  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'IXCSTR01',      'CF21', 0, 2);")
        self.assertIn(plexc, text)
        hub = os.path.join(self.dir, "hub.sql")
        with open(hub, "w") as f:
            f.write(text.replace(plexc, ""))
        served = Served(hub)
        try:
            open_page(served.url)
            cf = css(".tile[data-plex=PLEXC] li[data-summary=cf]")[0]
            self.assertIn("level-nodata", cf.get_attribute("class"))
            self.assertNotIn("level-ok", cf.get_attribute("class"))
            self.assertIn("no data", cf.text)
            self.assertNotIn("OK", cf.text)
        finally:
            self.assertEqual(served.stop(), 0)

    def test_sysplexes_whose_agents_were_not_asked_say_so(self):
        # Answers that name the nodes that could not be asked, as the server may add them.
        script = DRIVER.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            const real = window.fetch;
            window.fetch = async (path, init) => {
              const res = await real(path, init);
              if (!String(path).startsWith('/api/overview')) return res;
              const body = await res.json();
              body.notAsked = [{node: 'PLEXB:SYSC:PLEXVIEW', reason: 'the agent did not answer'},
                               {node: 'PLEXD:SYSG:PLEXVIEW', reason: 'PlexHub offline'}];
              return new Response(JSON.stringify(body), {status: res.status, headers: res.headers});
            };"""})
        served = Served(demo_hub())
        try:
            open_page(served.url)
            self.assertEqual(css(".tile[data-plex=PLEXB] .not-asked")[0].text, "Agents not asked: the agent did not answer")
            self.assertIn("level-bad", css(".tile[data-plex=PLEXB] li[data-summary=wlm]")[0].get_attribute("class"))
            plexd = css(".tile[data-plex=PLEXD] li")
            self.assertEqual(len(plexd), 6)
            self.assertTrue(all("level-notasked" in li.get_attribute("class") for li in plexd))
        finally:
            DRIVER.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})
            self.assertEqual(served.stop(), 0)


class GeneratedHub(unittest.TestCase):
    """hubsql --serve on a hub hubgen makes with HUBGEN's options."""
    HUBGEN = []

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="hubweb")
        hub = os.path.join(cls.dir, "hub.db")
        subprocess.run([ARGS.hubgen, "--out", hub] + cls.HUBGEN, check=True, capture_output=True)
        cls.served = Served(hub)

    @classmethod
    def tearDownClass(cls):
        assert cls.served.stop() == 0
        shutil.rmtree(cls.dir)

    def setUp(self):
        DRIVER.get(self.served.url)
        DRIVER.execute_script("localStorage.clear(); sessionStorage.clear();")
        open_page(self.served.url)


class AThousandSysplexes(GeneratedHub):
    """1,000 sysplexes (more PlexHubs to an enqplex than the merge view takes)."""
    HUBGEN = ["--sysplexes", "1000", "--enqplexes", "8"]

    def test_a_compact_table_worst_first_with_search_and_tiles_on_demand(self):
        self.assertEqual(css("#plex-count")[0].text, "1000 of 1000 sysplexes")
        rows = css("#plex-body tr")
        self.assertEqual(len(rows), 50)  # a page
        def score(row):
            cells = [c.get_attribute("class") for c in row.find_elements(By.CSS_SELECTOR, "td.cell")]
            return (sum("level-bad" in c for c in cells), sum("level-warn" in c for c in cells))
        self.assertEqual([score(r) for r in rows], sorted((score(r) for r in rows), reverse=True))
        tiles = css("#tiles .tile")
        self.assertLessEqual(len(tiles), 12)
        for tile in tiles:  # only the ones past a threshold
            self.assertTrue(tile.find_elements(By.CSS_SELECTOR, "li.level-bad"))
        self.assertLess(DRIVER.execute_script("return document.documentElement.scrollHeight"), 20000)

        name = rows[49].get_attribute("data-plex")
        css("#plex-pager button[data-page=next]")[0].click()
        self.assertIn("plexpage=1", DRIVER.current_url)
        self.assertNotIn(name, [r.get_attribute("data-plex") for r in css("#plex-body tr")])
        search = css("#plex-search")[0]
        search.send_keys(name)
        self.assertEqual([r.get_attribute("data-plex") for r in css("#plex-body tr")], [name])
        self.assertNotIn("plexpage", DRIVER.current_url)  # a new search starts at its first page
        css("#plex-body tr[data-plex='%s'] button" % name)[0].click()
        self.assertTrue(css(".tile[data-plex='%s']" % name))  # its tile, on demand


class TwoHundredChains(GeneratedHub):
    """Five MIM-managed enqplexes of 40 contended resources each."""
    HUBGEN = ["--sysplexes", "10", "--enqplexes", "5", "--plexhubs-per-enqplex", "2", "--systems", "4",
              "--resources", "40"]

    def test_the_report_is_paged_and_the_graph_shows_the_worst_chains_first(self):
        self.assertEqual(len(css("#report-body tr.resource")), 50)
        self.assertEqual(css("#report-count")[0].text, "200 of 200 resources")
        self.assertEqual(css("#report-pager span")[0].text, "page 1 of 4")
        css("#report-pager button[data-page=next]")[0].click()
        self.assertEqual(css("#report-pager span")[0].text, "page 2 of 4")
        self.assertEqual(len(css("#report-body tr.resource")), 50)
        labels = css("#graph-svg .band-label")
        self.assertEqual(len(labels), 8)
        waits = [int(re.search(r"longest wait (-?\d+)$", l.text).group(1)) for l in labels]
        self.assertEqual(waits, sorted(waits, reverse=True))
        more = css("#graph-more")[0]
        self.assertTrue(more.is_displayed())
        more.click()
        WebDriverWait(DRIVER, WAIT_SECONDS).until(lambda d: len(css("#graph-svg .band-label")) == 16)
        self.assertIn("chains=16", DRIVER.current_url)


def main():
    global ARGS, DRIVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--hubsql", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--hubgen", help="hubgen (default: beside --hubsql)")
    chromium.add_arguments(parser)
    ARGS, rest = parser.parse_known_args()
    ARGS.hubgen = ARGS.hubgen or os.path.join(os.path.dirname(ARGS.hubsql), "hubgen")
    DRIVER = chromium.start(ARGS)
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    finally:
        DRIVER.quit()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
