"""hubsql --serve as the Python tests start it: waited for until its first
line on standard error says where it listens."""
import re
import select
import subprocess


def start(argv, wait=None, **popen):
    """Starts `argv` (a hubsql --serve command line) with standard error on
    a pipe; returns (process, port, start-up line).  `wait`: seconds the
    line may take (None: however long).  Raises when the line does not say
    where it listens, the process killed."""
    proc = subprocess.Popen(argv, stderr=subprocess.PIPE, text=True, **popen)
    ready = wait is None or select.select([proc.stderr], [], [], wait)[0]
    line = proc.stderr.readline() if ready else ""
    match = re.search(r"at http://127\.0\.0\.1:(\d+)/", line)
    if not match:
        proc.kill()
        raise RuntimeError("hubsql --serve did not start: " + line + proc.stderr.read())
    return proc, int(match.group(1)), line
