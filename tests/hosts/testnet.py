"""A small network of test hosts inside this machine, for the routed hub.

Every host is a Linux network namespace with one link to a bridge that lives
in a namespace of its own, so nothing here touches the machine's own network
and no packet can leave it.  The hosts:

  hub       PostgreSQL with the node directory and the routes
  agent1-4  PostgreSQL each, with the agents' tables of some nodes
  client    runs hubsql and hubsql --serve

A delay (with jitter) sits on the link of the hub and of every agent host:
the link goes through a tap device, a vde_switch, a wirefilter and a second
tap device on the bridge (this kernel has no netem).  Partitions and packet
loss are nftables rules in the host's own namespace.

Everything made here is named with one prefix and removed by Net.down(),
which the callers run whatever happens; Net.down() also finds what an
earlier run left behind under the same prefix.
"""
import os
import shutil
import signal
import subprocess
import time

SUBNET = "10.213.7"
HOSTS = {"hub": 10, "agent1": 11, "agent2": 12, "agent3": 13, "agent4": 14, "client": 20}
AGENTS = ["agent1", "agent2", "agent3", "agent4"]
PG_PORT = 5432
PG_USER = os.environ.get("HUB_PG_USER", "hubpg")
DB_USER = "hub"


def run(argv, check=True, timeout=60, **kw):
    return subprocess.run(argv, check=check, timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, **kw)


def pg_bin():
    found = []
    for v in sorted(os.listdir("/usr/lib/postgresql")):
        if os.path.exists("/usr/lib/postgresql/%s/bin/initdb" % v):
            found.append("/usr/lib/postgresql/%s/bin" % v)
    if not found:
        raise RuntimeError("no PostgreSQL server programs in /usr/lib/postgresql")
    return sorted(found, key=lambda p: int(p.split("/")[4]))[-1]


class Net:
    def __init__(self, folder, delay_ms=0.0, jitter_ms=0.0, prefix="hubnet"):
        self.folder = folder
        self.delay_ms = delay_ms
        self.jitter_ms = jitter_ms
        self.prefix = prefix
        self.password = None
        self.home = os.path.join(folder, "home")

    # ---- names --------------------------------------------------------------

    def ns(self, host):
        return "%s-%s" % (self.prefix, host)

    def addr(self, host):
        return "%s.%d" % (SUBNET, HOSTS[host])

    def conninfo(self, host, dbname="postgres"):
        return "host=%s port=%d user=%s dbname=%s" % (self.addr(host), PG_PORT, DB_USER, dbname)

    def exec_argv(self, host, argv):
        return ["ip", "netns", "exec", self.ns(host)] + list(argv)

    def client_env(self, **extra):
        """The client's environment: its own HOME, whose .pgpass holds every
        server's password (the only place the password is kept)."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        env["HOME"] = self.home
        env.update(extra)
        return env

    # ---- the network --------------------------------------------------------

    def up(self):
        self.down()
        os.makedirs(self.folder, exist_ok=True)
        br = self.ns("br")
        run(["ip", "netns", "add", br])
        run(["ip", "-n", br, "link", "set", "lo", "up"])
        run(["ip", "-n", br, "link", "add", "br0", "type", "bridge"])
        run(["ip", "-n", br, "link", "set", "br0", "up"])
        for host, n in HOSTS.items():
            ns = self.ns(host)
            run(["ip", "netns", "add", ns])
            run(["ip", "link", "add", "v%d" % n, "type", "veth", "peer", "name", "eth0", "netns", ns])
            run(["ip", "link", "set", "v%d" % n, "netns", br])
            run(["ip", "-n", ns, "addr", "add", "%s/24" % self.addr(host), "dev", "eth0"])
            run(["ip", "-n", ns, "link", "set", "eth0", "up"])
            run(["ip", "-n", ns, "link", "set", "lo", "up"])
            if host != "client" and self.delay_ms > 0:
                self._delayed_link(n)
            else:
                run(["ip", "-n", br, "link", "set", "v%d" % n, "master", "br0", "up"])
        # Static neighbours: no ARP on a delayed link in the middle of a measurement.
        for host in HOSTS:
            for other in HOSTS:
                if other == host:
                    continue
                mac = run(self.exec_argv(other, ["cat", "/sys/class/net/eth0/address"])).stdout.strip()
                run(["ip", "-n", self.ns(host), "neigh", "replace", self.addr(other), "lladdr", mac,
                     "dev", "eth0", "nud", "permanent"])

    def _delayed_link(self, n):
        """veth -> bridge bN -> tap aN -> vde_switch -> wirefilter -> tap bN -> br0."""
        br = self.ns("br")
        sock = os.path.join(self.folder, "vde%d" % n)
        run(["ip", "-n", br, "link", "add", "b%d" % n, "type", "bridge"])
        run(["ip", "-n", br, "link", "set", "b%d" % n, "up"])
        run(["ip", "-n", br, "link", "set", "v%d" % n, "master", "b%d" % n, "up"])
        for tap in ("ta%d" % n, "tb%d" % n):
            run(["ip", "-n", br, "tuntap", "add", tap, "mode", "tap"])
        run(["ip", "-n", br, "link", "set", "ta%d" % n, "master", "b%d" % n, "up"])
        run(["ip", "-n", br, "link", "set", "tb%d" % n, "master", "br0", "up"])
        with open(os.path.join(self.folder, "vde%d.log" % n), "w") as log:
            subprocess.run(["ip", "netns", "exec", br, "vde_switch", "--daemon", "--hub", "--tap", "ta%d" % n,
                            "--sock", sock, "--pidfile", sock + ".pid"],
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, check=True, timeout=30)
            delay = "%g" % self.delay_ms
            if self.jitter_ms > 0:
                delay += "+%g" % self.jitter_ms
            subprocess.run(["ip", "netns", "exec", br, "setsid", "-f", "sh", "-c",
                            "echo $$ > %s.wf.pid; exec sleep infinity | wirefilter -v %s:tap://tb%d -d %s"
                            % (sock, sock, n, delay)],
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, check=True, timeout=30)
        deadline = time.time() + 10
        while time.time() < deadline and not os.path.exists(sock + ".wf.pid"):
            time.sleep(0.05)

    def down(self):
        """Stops every server and process in the hosts and removes them."""
        for host in HOSTS:
            self.stop_pg(host)
        names = run(["ip", "netns", "list"], check=False).stdout.split()
        for name in names:
            if not name.startswith(self.prefix + "-"):
                continue
            pids = run(["ip", "netns", "pids", name], check=False).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
        # The wirefilters and switches run in the bridge's namespace: killed
        # above; their pipes' sleeps too (same namespace).
        for name in names:
            if name.startswith(self.prefix + "-"):
                run(["ip", "netns", "del", name], check=False)

    def round_trip_ms(self, src, dst, count=20):
        """Median round trip of a one-byte exchange over TCP from src to dst."""
        code = r"""
import socket, statistics, sys, time
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
t = []
for i in range(int(sys.argv[3])):
    a = time.perf_counter(); s.sendall(b"x"); s.recv(1); t.append(time.perf_counter() - a)
print(statistics.median(t) * 1000)
"""
        server = subprocess.Popen(self.exec_argv(dst, ["python3", "-c", r"""
import socket
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("%s", 7001)); s.listen(1); s.settimeout(20)
c, _ = s.accept(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
while True:
    d = c.recv(1)
    if not d: break
    c.sendall(d)
""" % self.addr(dst)]))
        try:
            for _ in range(100):
                r = run(self.exec_argv(src, ["python3", "-c", code, self.addr(dst), "7001", str(count)]),
                        check=False, timeout=30)
                if r.returncode == 0:
                    return float(r.stdout)
                time.sleep(0.1)
            raise RuntimeError("no round trip to %s: %s" % (dst, r.stderr))
        finally:
            server.kill()
            server.wait()

    # ---- faults -------------------------------------------------------------

    def cut(self, host):
        """Every packet into or out of the host dropped (the link stays up)."""
        self._filter(host, "drop")

    def lose(self, host, percent):
        """Each packet into or out of the host dropped with the given chance."""
        self._filter(host, "numgen random mod 100 < %d drop" % percent)

    def _filter(self, host, verdict):
        self._nft(host, "table inet hubfault {\n"
                        "  chain i { type filter hook input priority 0; iifname \"eth0\" %s; }\n"
                        "  chain o { type filter hook output priority 0; oifname \"eth0\" %s; }\n"
                        "}\n" % (verdict, verdict))

    def heal(self, host):
        run(self.exec_argv(host, ["nft", "delete", "table", "inet", "hubfault"]), check=False)

    def _nft(self, host, text):
        self.heal(host)
        run(self.exec_argv(host, ["nft", "-f", "-"]), input=text)

    # ---- PostgreSQL on the servers' hosts ------------------------------------

    def pg_dir(self, host):
        return os.path.join(self.folder, "pg-" + host)

    def _as_owner(self, host, argv):
        owner = ["runuser", "-u", PG_USER, "--"] if os.geteuid() == 0 else []
        return self.exec_argv(host, owner + argv)

    def start_pg(self, hosts):
        bindir = pg_bin()
        if os.geteuid() == 0:
            if run(["id", PG_USER], check=False).returncode != 0:
                run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", PG_USER])
            shutil.chown(self.folder, PG_USER)
        os.chmod(self.folder, 0o755)
        self.password = os.urandom(12).hex()
        pwfile = os.path.join(self.folder, "pwfile")
        with open(pwfile, "w") as f:
            f.write(self.password + "\n")
        if os.geteuid() == 0:
            shutil.chown(pwfile, PG_USER)
        os.chmod(pwfile, 0o600)
        for host in hosts:
            data = self.pg_dir(host)
            run(self._as_owner(host, [bindir + "/initdb", "-D", data, "-U", DB_USER, "--pwfile", pwfile,
                                      "-A", "scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"]),
                timeout=120)
            with open(os.path.join(data, "pg_hba.conf"), "w") as f:
                f.write("host all all %s.0/24 scram-sha-256\n" % SUBNET)
        os.remove(pwfile)
        for host in hosts:
            self.restart_pg(host, start_only=True)
        # The password lives only in the client's ~/.pgpass.
        os.makedirs(self.home, exist_ok=True)
        pgpass = os.path.join(self.home, ".pgpass")
        with open(pgpass, "w") as f:
            for host in hosts:
                f.write("%s:%d:*:%s:%s\n" % (self.addr(host), PG_PORT, DB_USER, self.password))
        os.chmod(pgpass, 0o600)

    def restart_pg(self, host, start_only=False):
        bindir = pg_bin()
        data = self.pg_dir(host)
        if not start_only:
            run(self._as_owner(host, [bindir + "/pg_ctl", "-D", data, "-m", "fast", "-w", "-t", "60", "stop"]),
                timeout=90)
        opts = ("-c listen_addresses=%s -p %d -c unix_socket_directories='' -c fsync=off "
                "-c max_connections=300" % (self.addr(host), PG_PORT))
        run(self._as_owner(host, [bindir + "/pg_ctl", "-D", data, "-l", data + ".log", "-w", "-t", "60",
                                  "-o", opts, "start"]), timeout=90)

    def stop_pg(self, host):
        data = self.pg_dir(host)
        if not os.path.exists(os.path.join(data, "postmaster.pid")):
            return
        pid = open(os.path.join(data, "postmaster.pid")).readline().strip()
        try:
            os.kill(int(pid), signal.SIGCONT)  # a frozen server cannot stop
        except (ProcessLookupError, ValueError):
            pass
        run(self._as_owner(host, [pg_bin() + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"]),
            check=False, timeout=60)

    def psql(self, host, sql, dbname="postgres"):
        r = run(self.exec_argv("client", ["psql", self.conninfo(host, dbname), "-qAt", "-v", "ON_ERROR_STOP=1"]),
                input=sql, env=self.client_env(), timeout=300)
        return r.stdout

    def connections(self, host, application="hubsql"):
        """How many sessions of hubsql the server on `host` holds."""
        out = self.psql(host, "SELECT count(*) FROM pg_stat_activity WHERE application_name = '%s';"
                        % application)
        return int(out.strip())
