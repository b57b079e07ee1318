"""The statements that ask every view table (view-queries.sql beside this
file, one a line), for the Python tests as for the C++ ones."""
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "view-queries.sql")) as _f:
    QUERIES = [line.rstrip("\n") for line in _f if line.strip() and not line.startswith("--")]
if not QUERIES:
    raise RuntimeError("no statements in view-queries.sql")
