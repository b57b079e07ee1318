"""What the page's browser tests share: hubsql --serve started on a free port
and stopped, and headless Chromium driven through chromedriver with the
options every test runs it with.

  sys.path.insert(0, <tests/support>); import chromium
"""
import os
import shutil
import signal

import served
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WAIT_SECONDS = 20


class Served:
    """hubsql --quiet --serve 0 ARGS..., waited for until it says where it
    listens; stopped by SIGTERM."""

    def __init__(self, hubsql, args, env=None):
        self.proc, port, _ = served.start([hubsql, "--quiet", "--serve", "0"] + list(args),
                                          env=dict(os.environ, **(env or {})))
        self.url = "http://127.0.0.1:%d/" % port

    def stop(self):
        """SIGTERM; the exit status."""
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=10)
        self.proc.stderr.close()
        return rc


def add_arguments(parser):
    """--chromium and --chromedriver, Debian's by default."""
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "/usr/bin/chromedriver")


def start(args, window="1400,1000"):
    """Headless Chromium at a fixed size, scale and language (screenshots
    and layouts compare across machines); the caller quits it."""
    options = webdriver.ChromeOptions()
    options.binary_location = args.chromium
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--window-size=" + window, "--force-device-scale-factor=1", "--lang=en-GB"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(args.chromedriver), options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    return driver
