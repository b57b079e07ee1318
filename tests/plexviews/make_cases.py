#!/usr/bin/env python3
"""Writes the end-to-end cases of the six summary views from a model of
their statements and row layouts (tests/e2e/cases/plexviews/).

The model is independent of the views' code: the statement texts, the
output row offsets and the sysplex-name rule are written out here again,
and each case's expected standard output (csv or hex) and SQL log are
computed from the hub the case inserts.  Run it after changing a case; the
written folders are what CTest runs.
"""
import json
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "..", "e2e", "cases", "plexviews")
FRAME_CASES = os.path.join(HERE, "..", "e2e", "cases", "frame")
HUBS = os.path.join(HERE, "..", "e2e", "hubs")
PLEXHUB = "1" + "0" * 42

TOP_NODE_SQL = ("SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    "
                "FROM      Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '10000000*'       "
                "AND INODESTS.Q9ONLINE = 'Y';             ")
WLM_NODE_SQL = ("SELECT   INODESTS.NODE,                     INODESTS.THRUNODE         FROM     Q9SRV.INODESTS            "
                "WHERE INODESTS.AFFINITIES LIKE '10000000*'      AND INODESTS.Q9ONLINE = 'Y'; ")
assert len(TOP_NODE_SQL) == 235 and len(WLM_NODE_SQL) == 182

# field: (name, kind, width, output offset); kinds c chars, i int32, h int16, b int8
VIEWS = {
    "PLEXCFSV": dict(table="MPLXCF", size=104, source="MCFSTRCT", rank="PRBLMUSERS", node_sql=TOP_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("STRUCTNAME", "c", 16, 40), ("CFSYSTEM", "c", 8, 56),
                ("PRBLMUSERS", "i", 4, 64), ("TOTALUSERS", "i", 4, 68)], thru=72,
        sql="SELECT    MCFSTRCT.ORIGINNODE ,               MCFSTRCT.STRUCTNAME ,               MCFSTRCT.CFSYSTEM   ,               MCFSTRCT.PRBLMUSERS ,               MCFSTRCT.TOTALUSERS       FROM      RZ4.MCFSTRCT              AT        (\"%s\")                  ORDER BY  MCFSTRCT.PRBLMUSERS DESC; "),
    "PLEXGRSV": dict(table="MPLXGRS", size=92, source="VGRS_TABLE", rank="GRSACRSPTM", node_sql=TOP_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("GRSMVSNAME", "c", 8, 40), ("GRSACRSPTM", "i", 4, 48),
                ("GRSEXRSPTM", "i", 4, 52), ("GRSRESMIL", "i", 4, 56)], thru=60,
        sql="SELECT    VGRS_TABLE.ORIGINNODE ,               VGRS_TABLE.GRSMVSNAME ,               VGRS_TABLE.GRSACRSPTM ,               VGRS_TABLE.GRSEXRSPTM ,               VGRS_TABLE.GRSRESMIL        FROM      RZ4.VGRS_TABLE              AT        (\"%s\")                    ORDER BY  VGRS_TABLE.GRSACRSPTM DESC; "),
    "PLEXENQV": dict(table="MPLXENQ", size=344, source="MGLBLENQ", rank="MAXWAITTM", node_sql=TOP_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("MAXWAITTM", "i", 4, 40), ("MAJORNAME", "c", 8, 44),
                ("MINORNAME", "c", 255, 52), ("WAITTASKCT", "i", 4, 308)], thru=312,
        sql="SELECT    MGLBLENQ.ORIGINNODE ,               MGLBLENQ.MAXWAITTM  ,               MGLBLENQ.MAJORNAME  ,               MGLBLENQ.MINORNAME  ,               MGLBLENQ.WAITTASKCT       FROM      RZ4.MGLBLENQ              AT        (\"%s\")                  ORDER BY  MGLBLENQ.MAXWAITTM DESC;  "),
    "PLEXDASV": dict(table="MPLXDAS", size=120, source="MDASD_SYS", rank="HICONTNDX", node_sql=TOP_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("GROUPNAME", "c", 30, 40), ("HICONTNDX", "i", 4, 72),
                ("HICONDXVOL", "c", 6, 76), ("AVGCONTNDX", "i", 4, 84)], thru=88,
        sql="SELECT    MDASD_SYS.ORIGINNODE ,              MDASD_SYS.GROUPNAME  ,              MDASD_SYS.HICONTNDX  ,              MDASD_SYS.HICONDXVOL ,              MDASD_SYS.AVGCONTNDX      FROM      RZ4.MDASD_SYS             AT        (\"%s\")                  ORDER BY  MDASD_SYS.HICONTNDX DESC; "),
    "PLEXXCFV": dict(table="MPLXXCF", size=88, source="XCF_GROUP", rank="PROBCT", node_sql=TOP_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("GRP_NAME", "c", 8, 40), ("MEMBERCT", "i", 4, 48),
                ("PROBCT", "i", 4, 52)], thru=56,
        sql="SELECT    XCF_GROUP.ORIGINNODE ,              XCF_GROUP.GRP_NAME   ,              XCF_GROUP.MEMBERCT   ,              XCF_GROUP.PROBCT          FROM      RZ4.XCF_GROUP             AT        (\"%s\")                  ORDER BY  XCF_GROUP.PROBCT DESC;    "),
    "PLEXWLMV": dict(table="MPLXWLM", size=122, source="MSRVCLS", rank="PERHINDX", node_sql=WLM_NODE_SQL,
        fields=[("ORIGINNODE", "c", 32, 8), ("CLSNAME", "c", 8, 40), ("PERHINDX", "i", 4, 48),
                ("PERHACT", "i", 4, 52), ("PERGOAL", "c", 30, 56), ("PERGIMP", "h", 2, 86),
                ("PERGLTYP", "b", 1, 88), ("PERUNIT", "b", 1, 89)], thru=90,
        sql="SELECT   MSRVCLS.ORIGINNODE ,               MSRVCLS.CLSNAME ,                  MSRVCLS.PERHINDX ,                 MSRVCLS.PERHACT ,                  MSRVCLS.PERGOAL ,                  MSRVCLS.PERGIMP ,                  MSRVCLS.PERGLTYP ,                 MSRVCLS.PERUNIT           FROM     RZ4.MSRVCLS               AT       (\"%s\")                  WHERE MSRVCLS.PERIODNUM = 0X0001   ORDER BY MSRVCLS.PERHINDX DESC;    "),
}


def sql_quote(v):
    return "'" + str(v).replace("'", "''") + "'"


class Hub:
    def __init__(self, view):
        self.view = view
        self.v = VIEWS[view]
        self.nodes = []      # (node, thru, affinities, online)
        self.rows = {}       # thru -> list of source dicts (insertion order)
        self.inserts = []

    def node(self, node, thru, aff=PLEXHUB, online="Y"):
        self.nodes.append((node, thru, aff, online))
        self.inserts.append("INSERT INTO INODESTS VALUES (%s,%s,%s,%s);" % tuple(map(sql_quote, (node, thru, aff, online))))

    def row(self, at, period=1, **vals):
        cols = ["AT_NODE"] + list(vals)
        values = [at] + list(vals.values())
        if self.view == "PLEXWLMV":
            cols.append("PERIODNUM")
            values.append(period)
        self.inserts.append("INSERT INTO %s (%s) VALUES (%s);" % (
            self.v["source"], ",".join(cols), ",".join(sql_quote(x) if isinstance(x, str) else str(x) for x in values)))
        if period == 1:
            self.rows.setdefault(at.rstrip(" "), []).append(vals)

    def plexhubs(self):
        return [n for n in self.nodes if n[3] == "Y" and n[2].startswith("10000000")]

    # ---- the model of the view ----
    def out_row(self, node, thru, src):
        v = self.v
        b = bytearray(v["size"])          # reserved bytes stay zero
        b[0:8] = b" " * 8
        origin = (src.get("ORIGINNODE", node) if src else node).encode()[:32].ljust(32, b" ")
        plx = origin.split(b":")[0].split(b"\0")[0][:8]
        b[0:len(plx)] = plx
        for name, kind, width, off in v["fields"]:
            val = (src or {}).get(name)
            if name == "ORIGINNODE":
                b[off:off + 32] = origin
            elif kind == "c":
                b[off:off + width] = (val or "").encode()[:width].ljust(width, b" ")
            else:
                fmt = {"i": "<i", "h": "<h", "b": "<b"}[kind]
                b[off:off + width] = struct.pack(fmt, val or 0)
        b[v["thru"]:v["thru"] + 32] = thru.encode()[:32].ljust(32, b" ")
        return bytes(b)

    def top(self, thru):
        rows = self.rows.get(thru.rstrip(" "), [])
        if not rows:
            return None
        best = rows[0]
        for r in rows[1:]:
            if r[self.v["rank"]] > best[self.v["rank"]]:
                best = r
        return best

    def out_rows(self, skip=()):
        return [self.out_row(n, t, self.top(t)) for i, (n, t, _, _) in enumerate(self.plexhubs()) if i not in skip]

    def sql_log(self, statuses=None):
        statuses = statuses or {}
        texts = [self.v["node_sql"]] + [self.v["sql"] % t.ljust(32).replace('"', '""') for _, t, _, _ in self.plexhubs()]
        return "".join(json.dumps({"view": self.view, "text": t, "status": statuses.get(i, 0)}) + "\n"
                       for i, t in enumerate(texts))

    def csv(self, rows):
        v = self.v
        header = ["PLXNAME"] + [f[0] for f in v["fields"]] + ["THRUNODE"]
        lines = [",".join(header)]
        for b in rows:
            vals = [b[0:8].decode().rstrip(" ")]
            for name, kind, width, off in v["fields"]:
                if kind == "c":
                    vals.append(b[off:off + width].decode().rstrip(" "))
                else:
                    vals.append(str(struct.unpack({"i": "<i", "h": "<h", "b": "<b"}[kind], b[off:off + width])[0]))
            vals.append(b[v["thru"]:v["thru"] + 32].decode().rstrip(" "))
            lines.append(",".join('"' + x.replace('"', '""') + '"' if any(ch in x for ch in ',"\n') else x
                                  for x in vals))
        return "\n".join(lines) + "\n"


def write_case(name, hub, args, expected, rc=0, sqllog=None, stderr=None, trace=None, notrace=None, group=CASES):
    d = os.path.join(group, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    hub_text = "\n".join(hub.inserts) + "\n"
    files = {"args": "\n".join(args) + "\n", "expected": expected}
    shared = getattr(hub, "shared", None)
    if shared:  # one file for the many cases that run on the same hub
        with open(os.path.join(HUBS, shared), "w", newline="\n") as out:
            out.write(hub_text)
        files["hub"] = shared + "\n"
    else:
        files["hub.sql"] = hub_text
    if rc:
        files["rc"] = "%d\n" % rc
    for key, val in (("sqllog", sqllog), ("stderr", stderr), ("trace", trace), ("notrace", notrace)):
        if val is not None:
            files[key] = val if isinstance(val, str) else "\n".join(val) + "\n"
    for f, text in files.items():
        with open(os.path.join(d, f), "w", newline="\n") as out:
            out.write(text)


def select(view):
    return "SELECT * FROM " + VIEWS[view]["table"]


def source_values(view, rank, tag):
    """One source row whose ranking column is `rank`; other fields derived from it."""
    vals = {}
    for name, kind, width, _ in VIEWS[view]["fields"]:
        if name == "ORIGINNODE":
            vals[name] = "PLXONE:SYS%s:MVS" % tag
        elif name == VIEWS[view]["rank"]:
            vals[name] = rank
        elif kind == "c":
            vals[name] = ("%s%s%d" % (name[:3], tag, rank))[:width]
        elif kind == "i":
            vals[name] = rank * 100 + 7
        elif kind == "h":
            vals[name] = -rank
        else:
            vals[name] = -128 if rank > 5 else rank
    return vals


def main_hub(view):
    """Two PlexHubs (one with ranked rows, one with none) among nodes that are
    no PlexHubs or offline, whose rows must not show."""
    h = Hub(view)
    h.shared = "summary-%s.sql" % view.lower()
    h.node("PLXONE:SYSA:PLEXVIEW", "PLXONE:GATEWAY")
    h.node("PLXOFF:SYSO:PLEXVIEW", "PLXOFF:GATEWAY", online="N")
    h.node("SYSW:MVS", "SYSW:GATEWAY", aff="W" + "0" * 42)
    h.node("PLXNEAR:SYSN:PLEXVIEW", "PLXNEAR:GATEWAY", aff="10000001" + "0" * 35)
    h.node("PLEXTWO_LONGNAME:SYSC", "PLEXTWO:GATEWAY")
    for rank, tag in ((2, "B"), (9, "C"), (5, "D")):
        h.row("PLXONE:GATEWAY", **source_values(view, rank, tag))
    if view == "PLEXWLMV":  # a higher index in another period does not count
        h.row("PLXONE:GATEWAY", period=2, **source_values(view, 50, "P"))
        h.row("PLEXTWO:GATEWAY", period=3, **source_values(view, 60, "Q"))
    for thru in ("PLXOFF:GATEWAY", "SYSW:GATEWAY", "PLXNEAR:GATEWAY"):
        h.row(thru, **source_values(view, 99, "X"))
    return h


def hexlines(rows):
    return "".join(b.hex().upper() + "\n" for b in rows)


def main():
    shutil.rmtree(CASES, ignore_errors=True)
    for view in VIEWS:
        low = view.lower()
        h = main_hub(view)
        # One row per online PlexHub with its top entry; the source statements as stored.
        write_case(low + "-main", h, ["--format", "csv", select(view)], h.csv(h.out_rows()), sqllog=h.sql_log())
    # Exact row bytes: reserved bytes zero, packed integers, sign of small fields.
    for view in ("PLEXENQV", "PLEXDASV", "PLEXWLMV", "PLEXCFSV"):
        h = main_hub(view)
        write_case(view.lower() + "-hex", h, ["--format", "hex", select(view)], hexlines(h.out_rows()))

    # Sysplex names, quoting and a full-width through-node in the AT clause.
    h = Hub("PLEXXCFV")
    specs = [("ABCDE:SYS1:MVS", "GW1"), (":LEADING:MVS", "GW2"), ("NOCOLONNAME12", "GW3"),
             ("EIGHTCHR:Z", 'GW"Q'), ("P9:X", "T" * 32)]
    for i, (origin, thru) in enumerate(specs):
        h.node("HUB%d:PLEXVIEW" % i, thru)
        h.row(thru, ORIGINNODE=origin, GRP_NAME="G%d" % i, MEMBERCT=i, PROBCT=10 + i)
    write_case("plexxcfv-sysplex-names", h, ["--format", "csv", select("PLEXXCFV")], h.csv(h.out_rows()),
               sqllog=h.sql_log())

    # No online PlexHub: end of data on the first call.
    for view in ("PLEXDASV", "PLEXWLMV"):
        h = Hub(view)
        h.node("PLXOFF:SYSO:PLEXVIEW", "PLXOFF:GATEWAY", online="N")
        h.node("SYSW:MVS", "SYSW:GATEWAY", aff="W" + "0" * 42)
        h.row("PLXOFF:GATEWAY", **source_values(view, 3, "A"))
        p = VIEWS[view]
        unit_pr = {"PLEXDASV": "pdsmlcpr", "PLEXWLMV": "pwlmlcpr"}[view]
        write_case(view.lower() + "-no-plexhub", h, ["--format", "csv", "--trace", view + "=flow", select(view)],
                   h.csv([]), sqllog=h.sql_log(), trace=["%s %s ENTRY" % (view, unit_pr),
                                                         "%s %s EXIT rc=62" % (view, unit_pr)],
                   notrace=["%s %s EXIT rc=0" % (view, unit_pr)])

    # Three PlexHubs; the second one's source statement fails: rows for the first and third.
    for view, fault, status, message in (
            ("PLEXGRSV", "CreateAccessPlan#3=631", 631, "PLEXGRSV pgrmlcpr createReq failure(631)"),
            ("PLEXCFSV", "FetchRow#4=632", 0, "PLEXCFSV pcfmlcpr fetchMcfstrct failed status 632"),
            ("PLEXWLMV", "FetchRow#4=632", 0, "PLEXWLMV pwlmlcpr PWLMLCPR: fetchMsrv failed rc 632"),
            ("PLEXWLMV", "OpenRequest#3=640", 0, "PLEXWLMV pwlmlcpr PWLMLCPR createReq failure(640)")):
        h = Hub(view)
        for i in range(3):
            h.node("PLX%d:SYSA:PLEXVIEW" % i, "PLX%d:GATEWAY" % i)
            v = source_values(view, 4 + i, "A")
            v["ORIGINNODE"] = "PLX%d:SYSA:MVS" % i
            h.row("PLX%d:GATEWAY" % i, **v)
        name = "%s-skips-%s" % (view.lower(), fault.split("#")[0].lower())
        write_case(name, h, ["--format", "csv", select(view), "--trace", view + "=detail,error", "--fault", fault],
                   h.csv(h.out_rows(skip=(1,))), sqllog=h.sql_log({2: status}), trace=[message])

    frame_cases()
    print("cases written to", os.path.normpath(CASES), "and", os.path.normpath(FRAME_CASES))


def frame_cases():
    """Create, terminate and the node list, through PLEXCFSV and PLEXWLMV."""
    shutil.rmtree(FRAME_CASES, ignore_errors=True)
    cf, wlm = main_hub("PLEXCFSV"), main_hub("PLEXWLMV")
    failed = lambda table, unit, rc: ["hubsql: %s: view %s returned %d" % (table, unit, rc)]

    def case(name, h, fault, rc, trace, view_rc=None, expected="", notrace=None, setting=None):
        view = h.view
        args = ["--format", "csv", select(view), "--trace", setting or view + "=flow,detail,error"]
        if fault:
            args += ["--fault", fault]
        write_case(name, h, args, expected, rc=rc, trace=trace, notrace=notrace, group=FRAME_CASES,
                   stderr=failed(VIEWS[view]["table"], view, view_rc) if view_rc else None)

    case("create-no-parameter-list", cf, "GetParmList#1=699", 1,
         ["PLEXCFSV pcfmlcss Data server parameter list not found.", "PLEXCFSV pcfmlcss EXIT rc=60"], 60,
         notrace=["PLEXCFSV pcfmlcpr ENTRY"])
    case("create-no-storage", cf, "GetSampleStorage=610", 1,
         ["PLEXCFSV pcfmlcss Sample storage not available.", "PLEXCFSV pcfmlcss EXIT rc=64"], 64)
    case("create-no-path", cf, "dsq_create_path=620", 1,
         ["PLEXCFSV pcfmlcss Create Path call failed with status 620", "PLEXCFSV pcfmlcss EXIT rc=64"], 64)
    # PLEXWLMV's own texts; terminate then holds no path and skips DropPath.
    case("create-no-path-wlm", wlm, "dsq_create_path=620", 1,
         ["PLEXWLMV pwlmlcss PWLMLCSS: Create Path call bad status 620", "PLEXWLMV pwlmlcss EXIT rc=64"], 64)
    case("process-no-parameter-list", cf, "GetParmList#2=699", 1,
         ["PLEXCFSV pcfmlcpr Data server parameter list not found.", "PLEXCFSV pcfmlcpr EXIT rc=60"], 60)
    # The work area never reached the data server: process and terminate
    # find none and touch nothing.
    case("process-no-work-area", cf, "SetWorkArea=5", 1,
         ["PLEXCFSV pcfmlcss EXIT rc=0", "PLEXCFSV pcfmlcpr Unable to locate workA work area.",
          "PLEXCFSV pcfmlcpr EXIT rc=71", "PLEXCFSV pcfmlcts Unable to locate workA work area.",
          "PLEXCFSV pcfmlcts EXIT rc=71"], 71, notrace=["PLEXCFSV createReq ENTRY"])
    # DropPath fails at terminate: the query is answered all the same.
    case("terminate-droppath-fails", cf, "DropPath=651", 0,
         ["PLEXCFSV pcfmlcts Drop Path Handle(651)", "PLEXCFSV pcfmlcts Return status(0)",
          "PLEXCFSV pcfmlcts EXIT rc=0"], expected=cf.csv(cf.out_rows()))
    case("terminate-droppath-fails-wlm", wlm, "DropPath=651", 0,
         ["PLEXWLMV pwlmlcts PWLMLCTS: drop pathHdl(651)", "PLEXWLMV pwlmlcts PWLMLCTS: return status(0)"],
         expected=wlm.csv(wlm.out_rows()))
    # The node list fails: 64 with statements and path released (--leak-check),
    # and terminate does not drop the path again.
    case("node-plan-fails", cf, "CreateAccessPlan#1=630", 1,
         ["PLEXCFSV pcfmlcpr createReq failure(630)", "PLEXCFSV pcfmlcpr EXIT rc=64",
          "PLEXCFSV pcfmlcts Drop Path Handle(2)"], 64)
    case("node-open-fails", cf, "OpenRequest#1=640", 1,
         ["PLEXCFSV createReq Open Request 0 returned with status 640", "PLEXCFSV pcfmlcpr createReq failure(640)",
          "PLEXCFSV Drop_SQLii Drop Request(0) sqlStatus(0)", "PLEXCFSV Drop_SQLii Drop plan(0) sqlStatus(0)",
          "PLEXCFSV pcfmlcpr EXIT rc=64"], 64, notrace=["PLEXCFSV Drop_SQLii Close Request(0) sqlStatus(0)"])
    case("node-open-fails-wlm", wlm, "OpenRequest#1=640", 1,
         ["PLEXWLMV createReq createReq: OpenRequest 0 returned with 640",
          "PLEXWLMV pwlmlcpr PWLMLCPR createReq failure(640)",
          "PLEXWLMV Drop_SQLii Drop_SQLii: drop req(0) sqlStatus(0)",
          "PLEXWLMV Drop_SQL Drop_SQL: close req(0) sqlStatus(0)", "PLEXWLMV pwlmlcpr EXIT rc=64"], 64)
    # The second call's node fetch fails after a row was emitted.
    case("node-fetch-fails", cf, "FetchRow#3=632", 1,
         ["PLEXCFSV pcfmlcpr EXIT rc=0", "PLEXCFSV fetchInodeRow fetchInodeRow error INODESTS sqlStatus(632)",
          "PLEXCFSV pcfmlcpr fetchInodeRow failed status 632", "PLEXCFSV Drop_SQL Close/Drop Request(0) sqlStatus(0)",
          "PLEXCFSV pcfmlcpr EXIT rc=64", "PLEXCFSV pcfmlcts Drop Path Handle(2)"], 64)
    case("node-fetch-fails-wlm", wlm, "FetchRow#3=632", 1,
         ["PLEXWLMV fetchInodeRow PLEXWLMV: fetchInodeRow error INODESTS sqlStatus(632)",
          "PLEXWLMV pwlmlcpr PWLMLCPR: fetchInodeRow failed rc 632", "PLEXWLMV pwlmlcpr EXIT rc=64"], 64)

    # Trace flags: the detail messages of a pass, in order, and nothing of
    # them under the error flag alone.
    top = cf.top("PLXONE:GATEWAY")
    detail = [
        "PLEXCFSV pcfmlcpr INODESTS SQL(%s)" % TOP_NODE_SQL,
        "PLEXCFSV createReq Create Access Plan 0 returned with 0",
        "PLEXCFSV createReq After PLAN workA->SQLtbl(0) = 82",
        "PLEXCFSV createReq Create Request 0 was called with parms:",
        "PLEXCFSV createReq     planCnt    =  01000000 ",
        "PLEXCFSV createReq Create Request 0 returned with status 0",
        "PLEXCFSV createReq GetInputSQLDA 0 returned with status 0",
        "PLEXCFSV createReq Open Request 0 returned with status 0",
        "PLEXCFSV createReq GetOutputSQLDA 0 returned with status 0",
        "PLEXCFSV fetchInodeRow fetchInodeRow fetch INODESTS row sqlStatus(0)",
        "PLEXCFSV logRow Dump requested for INODESTS row",
        "PLEXCFSV logRow     node       = " + "PLXONE:SYSA:PLEXVIEW".ljust(32),
        "PLEXCFSV logRow     thrunode   = " + "PLXONE:GATEWAY".ljust(32),
        "PLEXCFSV pcfmlcpr MCFSTRCT SQL(%s)" % (VIEWS["PLEXCFSV"]["sql"] % "PLXONE:GATEWAY".ljust(32)),
        "PLEXCFSV createReq Create Access Plan 1 returned with 0",
        "PLEXCFSV fetchMcfstrct fetchMcfstrct fetch MCFSTRCT row sqlStatus(0)",
        "PLEXCFSV logRow Dump requested for MCFSTRCT row",
        "PLEXCFSV logRow     originnode = " + top["ORIGINNODE"].ljust(32),
        "PLEXCFSV logRow     structname = " + top["STRUCTNAME"].ljust(16),
        "PLEXCFSV logRow     cfsystem   = " + top["CFSYSTEM"].ljust(8),
        "PLEXCFSV logRow     prblmusers = %d" % top["PRBLMUSERS"],
        "PLEXCFSV logRow     totalusers = %d" % top["TOTALUSERS"],
        "PLEXCFSV pcfmlcpr emit output buffer for sysplex(PLXONE  )",
        "PLEXCFSV logRow Dump requested for MPLXCF row",
        "PLEXCFSV logRow     plxname    = PLXONE  ",
        "PLEXCFSV logRow     originnode = " + top["ORIGINNODE"].ljust(32),
        "PLEXCFSV logRow     thrunode   = " + "PLXONE:GATEWAY".ljust(32),
        "PLEXCFSV Drop_SQLii Close Request(1) sqlStatus(0)",
        "PLEXCFSV Drop_SQLii Drop Request(1) sqlStatus(0)",
        "PLEXCFSV Drop_SQLii Drop plan(1) sqlStatus(0)",
        # The second PlexHub has no MCFSTRCT rows: end of data, a row of reset values.
        "PLEXCFSV fetchMcfstrct fetchMcfstrct EOD MCFSTRCT",
        "PLEXCFSV pcfmlcpr emit output buffer for sysplex(PLEXTWO_)",
        "PLEXCFSV fetchInodeRow fetchInodeRow EOD INODESTS",
        "PLEXCFSV pcfmlcts Drop Path Handle(0)",
        "PLEXCFSV pcfmlcts Return status(0)",
    ]
    case("trace-detail", cf, None, 0, detail, expected=cf.csv(cf.out_rows()), setting="PLEXCFSV=detail",
         notrace=["PLEXCFSV pcfmlcpr ENTRY", "PLEXCFSV pcfmlcpr EXIT rc=0"])
    case("trace-error-only", cf, "CreateAccessPlan#2=631", 0,
         ["PLEXCFSV pcfmlcpr createReq failure(631)"], expected=cf.csv(cf.out_rows(skip=(0,))),
         setting="PLEXCFSV=error", notrace=detail[:3] + ["PLEXCFSV pcfmlcpr ENTRY", "PLEXCFSV createReq ENTRY"])
    case("trace-flow", cf, None, 0,
         ["PLEXCFSV pcfmlcss ENTRY", "PLEXCFSV pcfmlcss EXIT rc=0", "PLEXCFSV pcfmlcpr ENTRY",
          "PLEXCFSV createReq ENTRY", "PLEXCFSV createReq EXIT rc=0", "PLEXCFSV fetchInodeRow EXIT rc=0",
          "PLEXCFSV fetchMcfstrct ENTRY", "PLEXCFSV fetchMcfstrct EXIT rc=0", "PLEXCFSV pcfmlcpr EXIT rc=0",
          "PLEXCFSV pcfmlcpr EXIT rc=0", "PLEXCFSV fetchInodeRow EXIT rc=514", "PLEXCFSV pcfmlcpr EXIT rc=62",
          "PLEXCFSV pcfmlcts EXIT rc=0"], expected=cf.csv(cf.out_rows()), setting="PLEXCFSV=flow",
         notrace=detail[:1] + ["PLEXCFSV sprintx ENTRY"])
    # A routine's own setting: only fetchMcfstrct traces.
    case("trace-one-routine", cf, None, 0,
         ["PLEXCFSV fetchMcfstrct ENTRY", "PLEXCFSV fetchMcfstrct fetchMcfstrct fetch MCFSTRCT row sqlStatus(0)",
          "PLEXCFSV logRow Dump requested for MCFSTRCT row", "PLEXCFSV fetchMcfstrct EXIT rc=0"],
         expected=cf.csv(cf.out_rows()), setting="PLEXCFSV.fetchMcfstrct=all",
         notrace=["PLEXCFSV pcfmlcpr ENTRY", "PLEXCFSV logRow ENTRY", detail[0]])

    wtop = wlm.top("PLXONE:GATEWAY")
    case("trace-detail-wlm", wlm, None, 0, [
        "PLEXWLMV pwlmlcpr PWLMLCPR INODESTS SQL(%s)" % WLM_NODE_SQL,
        "PLEXWLMV createReq createReq: Create Access Plan 0 returned with 0",
        "PLEXWLMV createReq createReq: after PLAN workA->SQLtbl(0) = 82",
        "PLEXWLMV createReq createReq: Create Request 0 about to be called",
        "PLEXWLMV createReq createReq: input parms are: ",
        "PLEXWLMV createReq createReq:  planCnt    =  01000000 ",
        "PLEXWLMV createReq createReq: Create Request 0 returned with 0.",
        "PLEXWLMV createReq createReq: GetInputSQLDA 0 returned with 0",
        "PLEXWLMV createReq createReq: OpenRequest 0 returned with 0",
        "PLEXWLMV logRow logRow: Dump requested for INODESTS row",
        "PLEXWLMV logRow node      = " + "PLXONE:SYSA:PLEXVIEW".ljust(32),
        "PLEXWLMV pwlmlcpr PWLMLCPR MSRVCLS SQL(%s)" % (VIEWS["PLEXWLMV"]["sql"] % "PLXONE:GATEWAY".ljust(32)),
        "PLEXWLMV logRow logRow: Dump requested for MSRVCLS row",
        "PLEXWLMV logRow pergimp    = %d" % wtop["PERGIMP"],
        "PLEXWLMV logRow pergltyp   = FFFFFF80",
        "PLEXWLMV pwlmlcpr PWLMLCPR: emit output buffer for sysplex(PLXONE  )",
        "PLEXWLMV logRow logRow: Dump requested for MPLXWLM row",
        "PLEXWLMV logRow pergltyp   = FFFFFF80",
        "PLEXWLMV logRow perunit    = FFFFFF80",
        "PLEXWLMV logRow trhunode   = " + "PLXONE:GATEWAY".ljust(32),
        "PLEXWLMV Drop_SQLii Drop_SQLii: close req(1) sqlStatus(0)",
        "PLEXWLMV fetchMsrv PLEXWLMV: fetchMsrv EOD MSRVCLS sqlStatus(514)",
        "PLEXWLMV fetchInodeRow PLEXWLMV: fetchInodeRow EOD INODESTS sqlStatus(514)",
        "PLEXWLMV pwlmlcts PWLMLCTS: drop pathHdl(0)",
        "PLEXWLMV pwlmlcts PWLMLCTS: return status(0)"],
        expected=wlm.csv(wlm.out_rows()), setting="PLEXWLMV=detail",
        notrace=["PLEXWLMV createReq createReq: GetOutputSQLDA 0 returned with 0",
                 "PLEXWLMV createReq Create Access Plan 0 returned with 0"])


if __name__ == "__main__":
    main()
