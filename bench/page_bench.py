#!/usr/bin/python3
"""The live page's first draw and memory in headless Chromium, on the largest
hub the merge view accepts and on a hub of 1,000 sysplexes (both made by
hubgen).  Prints one table; no figure is checked.

  page_bench.py --hubsql build/bin/hubsql [--runs 5] [--out DIR]

First draw: from the start of the page's load to the end of its first
refresh (every answer read and drawn).  Memory: the JavaScript heap in use,
the memory of the page's renderer process, and of the whole browser (every process of it, shared pages
counted once: the proportional set size).
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

# The merge view's largest hub: five MIM-managed enqplexes of two sysplexes
# of four systems, one owner and two waiters per resource, 10,000 records.
# Each with the section its screenshot shows (None: the window).
HUBS = [
    ("largest merge hub (2,500 resources)", ["--sysplexes", "10", "--enqplexes", "5", "--plexhubs-per-enqplex", "2",
                                             "--systems", "4", "--owners", "1", "--waiters", "2", "--resources", "500"],
     "graph"),
    ("1,000 sysplexes", ["--sysplexes", "1000", "--enqplexes", "8"], None),
]


def serve(hubsql, hub):
    proc = subprocess.Popen([hubsql, "--quiet", "--hub", hub, "--serve", "0"], stderr=subprocess.PIPE, text=True)
    line = proc.stderr.readline()
    match = re.search(r"at (http://127\.0\.0\.1:\d+/)", line)
    if not match:
        proc.kill()
        raise RuntimeError("hubsql --serve did not start: " + line)
    return proc, match.group(1)


def browser_pss(root_pid, only=None):
    """Proportional set size of `root_pid` and every process below it, in bytes:
    resident memory with each shared page counted once across them.  `only`:
    just the processes whose command line holds it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    total, todo = 0, [root_pid]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            if only:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if only.encode() not in f.read():
                        continue
            with open("/proc/%d/smaps_rollup" % pid) as f:
                total += int(re.search(r"Pss:\s+(\d+) kB", f.read()).group(1)) * 1024
        except (OSError, AttributeError):
            pass
    return total


def new_driver(args):
    options = webdriver.ChromeOptions()
    options.binary_location = args.chromium
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--window-size=1400,1000", "--force-device-scale-factor=1"):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service(args.chromedriver), options=options)


def measure(args, url, shot, section):
    """One fresh browser, one load: (first draw ms, JS heap bytes, the page's renderer PSS bytes,
    the whole browser's PSS bytes, DOM nodes)."""
    driver = new_driver(args)
    try:
        driver.set_page_load_timeout(120)
        driver.execute_cdp_cmd("Performance.enable", {})
        driver.get(url)
        WebDriverWait(driver, 120).until(lambda d: d.execute_script("return document.body.dataset.firstDrawMs"))
        first = int(driver.execute_script("return document.body.dataset.firstDrawMs"))
        metrics = {m["name"]: m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
        pss = browser_pss(driver.service.process.pid)
        page = browser_pss(driver.service.process.pid, "--type=renderer")
        if shot and section:
            driver.set_window_size(1400, 1400)  # the section whole, below the sticky header
            element = driver.find_element("id", section)
            driver.execute_script("arguments[0].scrollIntoView({block: 'end'})", element)
            element.screenshot(shot)
        elif shot:
            driver.save_screenshot(shot)
        return first, metrics.get("JSHeapUsedSize", 0), page, pss, int(metrics.get("Nodes", 0))
    finally:
        driver.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hubsql", required=True)
    parser.add_argument("--hubgen", help="default: beside --hubsql")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", help="a folder for a screenshot of each hub's page")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    args = parser.parse_args()
    hubgen = args.hubgen or os.path.join(os.path.dirname(args.hubsql), "hubgen")
    work = tempfile.mkdtemp(prefix="pagebench")
    print("%-38s %14s %11s %12s %15s %10s" % ("hub", "first draw ms", "JS heap MB", "page PSS MB", "browser PSS MB",
                                              "DOM nodes"))
    try:
        for i, (name, options, section) in enumerate(HUBS):
            hub = os.path.join(work, "hub%d.db" % i)
            subprocess.run([hubgen, "--out", hub] + options, check=True, capture_output=True)
            proc, url = serve(args.hubsql, hub)
            try:
                runs = []
                for r in range(args.runs):
                    shot = os.path.join(args.out, "page-%d.png" % i) if args.out and r == 0 else None
                    if shot:
                        os.makedirs(args.out, exist_ok=True)
                    runs.append(measure(args, url, shot, section))
            finally:
                proc.send_signal(signal.SIGTERM)
                proc.wait(timeout=10)
            med = [statistics.median(x[k] for x in runs) for k in range(5)]
            print("%-38s %14d %11.1f %12.1f %15.1f %10d" % (name, med[0], med[1] / 2**20, med[2] / 2**20,
                                                           med[3] / 2**20, med[4]))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
