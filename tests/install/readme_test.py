#!/usr/bin/env python3
"""The README's command blocks, run as written, in order, in one shell.

A block of sh lines is run command by command in a scratch folder that
holds the source tree's examples/, hub/, scripts/ and tests/ and the build
as build/ (so that every path reads as it does from the top of a clone),
with HOME in the scratch folder too.  A command shown after "$ " with
output under it must print exactly that output (standard output and
standard error together): a line "..." stands for any number of lines, and
"..." in a line for any text.  A command whose output is not shown, and
every command of a block without "$ ", must succeed.  The python block runs
as well.  What cannot run here is skipped for a reason said at the end:
the whole suite (this test is in it), servers, benchmarks, and servers of
the reader's own.

    readme_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (pattern of a command, why it does not run here)
SKIPS = [
    (r"scripts/test\.sh", "runs the whole suite, this test among it"),
    (r"--serve|curl ", "serves until stopped: tests/web runs the server"),
    (r"--record", "records until stopped: tests/history runs the recorder"),
    (r"--history hist\.db", "reads the history the recorder above writes"),
    (r"hub_bench|analysis_bench|scripts/bench\.sh", "benchmarks run for minutes: CI's bench step runs them"),
    (r"db1|db2|/data/agents\.db|~/hub-routes|/var/lib/node-exporter", "names a server or file of the reader's own"),
    (r"windows-test|sanitize|fuzz\.sh|web-test|pg-test|pg-bench", "a CI step of its own"),
]
if not os.access("/usr/bin/python3", os.X_OK):
    SKIPS.append((r"^/usr/bin/python3", "no /usr/bin/python3 here"))
# Commands that need a PostgreSQL server: run when the clusters of
# scripts/test.sh are up (HUB_PG_A), PostgreSQL being installed then.
NEEDS_PG = r"pg-local\.sh|\$hub\b|psql "

MARK = "\x1e README-TEST "


def blocks(readme):
    """(language, [lines]) of every fenced block."""
    out, lang, lines = [], None, []
    for line in readme.splitlines():
        if lang is None:
            m = re.match(r"^```(\w*)\s*$", line)
            if m:
                lang, lines = m.group(1), []
        elif line.startswith("```"):
            out.append((lang, lines))
            lang = None
        else:
            lines.append(line)
    return out


def complete(command):
    """Whether `command` is a whole shell command (quotes closed, no trailing \\)."""
    if command.endswith("\\"):
        return False
    return subprocess.run(["bash", "-n", "-c", command], capture_output=True).returncode == 0


def commands(lang, lines):
    """(command, expected lines or None, stdin or None) of one block."""
    if lang == "python":  # Debian's, as the README says: its sqlite3 module loads extensions
        return [("/usr/bin/python3 - <<'PY'\n" + "\n".join(lines) + "\nPY", None, None)]
    if lang != "sh":
        return []
    out = []
    if not any(l.startswith("$ ") for l in lines):
        command = ""
        for line in lines:
            command = command + "\n" + line if command else line
            if complete(command):
                if command.strip():
                    out.append((command, None, None))
                command = ""
        return out
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            i += 1
            continue
        command = lines[i][2:]
        i += 1
        while not complete(command) and i < len(lines):
            command += "\n" + lines[i]
            i += 1
        expected, stdin = [], []
        while i < len(lines) and not lines[i].startswith("$ "):
            if lines[i].startswith("sqlite> "):
                stdin.append(lines[i][len("sqlite> "):])
            else:
                expected.append(lines[i])
            i += 1
        while expected and not expected[-1].strip():
            expected.pop()
        out.append((command, expected or None, "\n".join(stdin) + "\n" if stdin else None))
    return out


def matches(expected, actual):
    """Whether the lines `actual` read as `expected` ("..." for any)."""
    def line_re(e):
        return re.compile("^" + ".*".join(re.escape(p) for p in e.split("...")) + "$")
    pats = [None if e.strip() == "..." else line_re(e.rstrip()) for e in expected]
    actual = [a.rstrip() for a in actual]

    def at(p, a):
        if p == len(pats):
            return a == len(actual)
        if pats[p] is None:
            return any(at(p + 1, k) for k in range(a, len(actual) + 1))
        return a < len(actual) and bool(pats[p].match(actual[a])) and at(p + 1, a + 1)
    return at(0, 0)


def main():
    source, build = sys.argv[1], sys.argv[2]
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    scratch = tempfile.mkdtemp(prefix="hubreadme-")
    os.chmod(scratch, 0o755)  # a PostgreSQL server of another user keeps its socket here
    pg = bool(os.environ.get("HUB_PG_A"))
    # A sanitizer build preloads its runtime into every command (for sqlite3's
    # and python3's extension); PostgreSQL's own programs hang under it.
    pg_refused = "a sanitizer's runtime is preloaded" if os.environ.get("HUB_EXTENSION_PRELOAD") else None
    try:
        for name in ("examples", "hub", "scripts", "tests"):
            os.symlink(os.path.join(source, name), os.path.join(scratch, name))
        os.symlink(build, os.path.join(scratch, "build"))
        os.mkdir(os.path.join(scratch, "home"))
        # The view of the install recipe ("myview.cpp"): the README's own example of one.
        shutil.copy(os.path.join(source, "tests/install/tinyview/tinyview.cpp"), os.path.join(scratch, "myview.cpp"))

        runs, skipped = [], []
        for lang, lines in blocks(readme):
            for command, expected, stdin in commands(lang, lines):
                reason = next((why for pat, why in SKIPS if re.search(pat, command)), None)
                if reason is None and re.search(NEEDS_PG, command) and (not pg or pg_refused):
                    reason = pg_refused or "needs PostgreSQL (scripts/test.sh starts it)"
                if reason:
                    skipped.append((command.splitlines()[0], reason))
                else:
                    runs.append((command, expected, stdin))

        # One shell for them all, as a reader's terminal: variables and files carry on.
        script = []
        for n, (command, _, stdin) in enumerate(runs):
            feed = " <<'SQL'\n" + stdin + "SQL" if stdin else " </dev/null"
            script.append("printf '%s%d\\n' '" + MARK + "' " + str(n))
            script.append("{ " + command + "\n} 2>&1" + feed)
            script.append("printf '%src %d\\n' '" + MARK + "' $?")
        if pg:
            script.append("scripts/pg-local.sh stop >/dev/null 2>&1")
        env = dict(os.environ, HOME=os.path.join(scratch, "home"), HUB_BUILD_DIR=build, NO_COLOR="1",
                   HUB_PG_LOCAL_DIR=os.path.join(scratch, ".pg-local"))
        env.pop("HUBSQL_HISTORY", None)
        if env.get("HUB_EXTENSION_PRELOAD"):  # sqlite3 and python3 load the instrumented extension
            env["LD_PRELOAD"] = env["HUB_EXTENSION_PRELOAD"]
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=scratch, env=env, capture_output=True,
                              timeout=540)
        text = done.stdout.decode("utf-8", "replace")
        results = {}
        for piece in text.split(MARK)[1:]:
            head, _, body = piece.partition("\n")
            if head.startswith("rc "):
                results[int(current)]["rc"] = int(head[3:])
            else:
                current = head
                results[int(head)] = {"out": body, "rc": None}

        failures, compared = [], 0
        for n, (command, expected, _) in enumerate(runs):
            r = results.get(n, {"out": "(did not run)", "rc": None})
            first = command.splitlines()[0]
            shown_error = expected and any(l.startswith("hubsql: ") and "serving" not in l for l in expected)
            if r["rc"] != 0 and not shown_error:
                failures.append("%s\n  exit status %s:\n%s" % (first, r["rc"], r["out"]))
            elif expected is not None:
                compared += 1
                if not matches(expected, r["out"].splitlines()):
                    failures.append("%s\n  the README shows:\n%s\n  it prints:\n%s" %
                                    (first, "\n".join(expected), r["out"]))
        shown = sum(1 for _, e, _ in runs if e is not None)
        print("ran %d commands, compared %d of the %d outputs the README shows" % (len(runs), compared, shown))
        for first, reason in skipped:
            print("skipped: %s  (%s)" % (first, reason))
        for f in failures:
            print("FAIL: " + f, file=sys.stderr)
        return 1 if failures else 0
    finally:
        if pg:
            subprocess.run(["bash", os.path.join(source, "scripts/pg-local.sh"), "stop"], capture_output=True,
                           env=dict(os.environ, HUB_PG_LOCAL_DIR=os.path.join(scratch, ".pg-local")))
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
