-- The demo hub: a small installation of four sysplexes, seen from one hub.
--
--   PLEXA  systems SYSA, SYSB   enqplex PLEXA, on its own (no MIM)
--   PLEXB  systems SYSC, SYSD   enqplex PLEXMIM, shared with PLEXC through
--   PLEXC  systems SYSE, SYSF     the MIM job MIMGR1
--   PLEXD  system  SYSG         its PlexHub is offline: nothing of it shows
--
-- Every sysplex has a PlexHub (affinities beginning with 10000000) reached
-- through a gateway node, PLEXx:GATEWAY, at which its sysplex-wide tables
-- are published.  Every system but SYSF (and SYSG) also has a "W" node of
-- its own, SYSx:MVS reached through SYSx:AGENT, which answers questions
-- about the system's own enqueues (ENQ_RESRC, ENQ_TASKS).
--
-- What the views make of it:
--   MPLXCF   PLEXA's lock structure DSNDB0G_LOCK1 has 2 problem users of 6,
--            PLEXB's ISGLOCK 1 of 4, PLEXC is clean (top entry IXCSTR01).
--   MPLXGRS  the slowest GRS responder: SYSB, SYSD, SYSE.
--   MPLXENQ  the longest enqueue wait seen by each PlexHub.
--   MPLXDAS  the DASD group with the most contended volume.
--   MPLXXCF  the XCF group with the most members in trouble.
--   MPLXWLM  the period-1 service class furthest from its goal (a period-2
--            row with a worse index is deliberately not the answer).
--   MENTRENQ enqplex PLEXA: three resources, as its PlexHub reports them
--            (phase II is skipped, so SYSA's extra waiter is never seen);
--            BILLJOB1 holds one and waits for another, a chain.
--            enqplex PLEXMIM: four resources merged from both PlexHubs and,
--            in phase II, from SYSC, SYSD and SYSE (SYSF has no W node).
--
-- Values are given unpadded: the hub pads CHAR columns itself.

------------------------------------------------------------------------
-- Node directory
------------------------------------------------------------------------

INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES
  -- The hub itself and an agent of another kind: neither is a PlexHub
  -- (the second begins with 1000000 but not with 10000000).
  ('HUB01:HUB',           'HUB01:HUB',     '0000000000000000000000000000000000000000001', 'Y'),
  ('SYSC:STORAGE',        'SYSC:AGENT',    '1000000100000000000000000000000000000000000', 'Y'),
  -- The PlexHubs.  PLEXD's is offline, so no view asks it anything.
  ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('PLEXB:SYSC:PLEXVIEW', 'PLEXB:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('PLEXC:SYSE:PLEXVIEW', 'PLEXC:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('PLEXD:SYSG:PLEXVIEW', 'PLEXD:GATEWAY', '1000000000000000000000000000000000000000000', 'N'),
  -- The systems' own nodes ("W" nodes).  SYSF has none: phase II cannot
  -- ask it and skips it.
  ('SYSA:MVS',            'SYSA:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSB:MVS',            'SYSB:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSC:MVS',            'SYSC:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSD:MVS',            'SYSD:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSE:MVS',            'SYSE:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSG:MVS',            'SYSG:AGENT',    'W00000000000000000000000000000000000000000A', 'Y');

------------------------------------------------------------------------
-- Systems and their enqplexes (MXCFSYS, at each PlexHub's gateway)
------------------------------------------------------------------------

-- PLEXA shares its enqueues with nobody: enqplex PLEXA, no MIM job.
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES
  ('PLEXA:GATEWAY', 'SYSA', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXA:SYSA:PLEXVIEW', 'PLEXA'),
  ('PLEXA:GATEWAY', 'SYSB', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXA:SYSA:PLEXVIEW', 'PLEXA');

-- PLEXB and PLEXC form one enqplex, PLEXMIM, whose enqueues the MIM job
-- MIMGR1 propagates between the two sysplexes.
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES
  ('PLEXB:GATEWAY', 'SYSC', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXB:SYSC:PLEXVIEW', 'PLEXMIM.MIMGR1'),
  ('PLEXB:GATEWAY', 'SYSD', 60, 300, 'ACTIVE', 'SP7.2.4', 'PLEXB:SYSC:PLEXVIEW', 'PLEXMIM.MIMGR1');
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES
  ('PLEXC:GATEWAY', 'SYSE', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXC:SYSE:PLEXVIEW', 'PLEXMIM.MIMGR1'),
  ('PLEXC:GATEWAY', 'SYSF', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXC:SYSE:PLEXVIEW', 'PLEXMIM.MIMGR1');

-- The offline PlexHub's table: never read.
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES
  ('PLEXD:GATEWAY', 'SYSG', 60, 300, 'ACTIVE', 'SP7.2.3', 'PLEXD:SYSG:PLEXVIEW', 'PLEXD');

------------------------------------------------------------------------
-- Coupling facility structures (MCFSTRCT)
------------------------------------------------------------------------

INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'IXCSTR01',      'CF01', 0, 2),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'IXCSTR02',      'CF02', 0, 2),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'ISGLOCK',       'CF01', 0, 2),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'DSNDB0G_LOCK1', 'CF02', 2, 6),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'DSNDB0G_SCA',   'CF01', 0, 6),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'LOGR_OPERLOG',  'CF02', 0, 2);
INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'IXCSTR01',      'CF11', 0, 2),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'ISGLOCK',       'CF11', 1, 4),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'IXCLO00B',      'CF12', 0, 4),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'DSNDB1P_GBP0',  'CF12', 0, 4);
-- PLEXC has no structure in trouble: the top entry is the first one, with 0.
INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'IXCSTR01',      'CF21', 0, 2);
INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES
  ('PLEXD:GATEWAY', 'PLEXD:SYSG:PLEXVIEW', 'ISGLOCK',       'CF31', 9, 9);

------------------------------------------------------------------------
-- Global resource serialization response times (VGRS_TABLE), per system
------------------------------------------------------------------------

INSERT INTO VGRS_TABLE (AT_NODE, ORIGINNODE, GRSMVSNAME, GRSACRSPTM, GRSEXRSPTM, GRSRESMIL) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SYSA', 1250, 2100, 18400),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SYSB', 4730, 6920, 17950),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SYSC',  880, 1310, 25210),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SYSD', 2040, 3300, 24880),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SYSE', 3160, 5020, 12040),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SYSF',  960, 1440, 11870),
  ('PLEXD:GATEWAY', 'PLEXD:SYSG:PLEXVIEW', 'SYSG', 9999, 9999,  9999);

------------------------------------------------------------------------
-- DASD contention by storage group (MDASD_SYS)
------------------------------------------------------------------------

INSERT INTO MDASD_SYS (AT_NODE, ORIGINNODE, GROUPNAME, HICONTNDX, HICONDXVOL, AVGCONTNDX) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SGPROD_DB',          42, 'PDB014', 17),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SGPROD_BATCH_WORK',  65, 'PBW003', 31),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SGSYSTEM',           12, 'SYSR01',  5),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SGPAYROLL_MASTER',   71, 'PAY001', 44),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SGTSO_USER',         23, 'USR007', 11),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SGLEDGER_ONLINE',    38, 'GLO002', 20),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SGCATALOGS',         54, 'CAT001', 26),
  ('PLEXD:GATEWAY', 'PLEXD:SYSG:PLEXVIEW', 'SGTEST',             99, 'TST001', 99);

------------------------------------------------------------------------
-- XCF groups (XCF_GROUP)
------------------------------------------------------------------------

INSERT INTO XCF_GROUP (AT_NODE, ORIGINNODE, GRP_NAME, MEMBERCT, PROBCT) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SYSGRS',   2, 0),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SYSMCS',   4, 1),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'IXCLO00B', 2, 0),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'SYSWLM',   2, 0),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SYSGRS',   2, 0),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'IXCLO00B', 4, 2),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'SYSMCS',   4, 0),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SYSGRS',   2, 0),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'SYSMCS',   2, 0),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'DSNDB1P',  6, 3),
  ('PLEXD:GATEWAY', 'PLEXD:SYSG:PLEXVIEW', 'SYSGRS',   1, 9);

------------------------------------------------------------------------
-- Workload service classes by period (MSRVCLS)
--   PERHINDX is the performance index times 100 (over 100: goal missed),
--   PERGLTYP 1 percentile response, 2 average response, 3 velocity,
--   4 discretionary.
------------------------------------------------------------------------

INSERT INTO MSRVCLS (AT_NODE, ORIGINNODE, CLSNAME, PERIODNUM, PERHINDX, PERHACT, PERGOAL, PERGIMP, PERGLTYP, PERUNIT) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'ONLHIGH',  1,  85,  92, '90% within 0.500 sec',   1, 1, 1),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'TSOPRIME', 1, 140,  71, 'Average 1.000 sec',      2, 2, 1),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'TSOPRIME', 2, 310,  32, 'Average 4.000 sec',      3, 2, 1),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'BATCHMED', 1, 120,  33, 'Velocity 40',            3, 3, 0),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'BATCHMED', 2,  95,  21, 'Velocity 20',            4, 3, 0),
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:PLEXVIEW', 'BATCHLOW', 1, 100,   0, 'Discretionary',          0, 4, 0),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'PAYONL',   1, 210,  62, '95% within 0.250 sec',   1, 1, 1),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'PAYONL',   2, 450,  40, '80% within 2.000 sec',   2, 1, 1),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'STCHI',    1,  60,  80, 'Velocity 70',            1, 3, 0),
  ('PLEXB:GATEWAY', 'PLEXB:SYSC:PLEXVIEW', 'BATCHMED', 1, 130,  28, 'Velocity 35',            3, 3, 0),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'GLONLINE', 1,  90,  96, '90% within 0.800 sec',   1, 1, 1),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'GLONLINE', 2, 180,  77, '80% within 3.000 sec',   2, 1, 1),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'GLBATCH',  1, 115,  36, 'Velocity 30',            3, 3, 0),
  ('PLEXC:GATEWAY', 'PLEXC:SYSE:PLEXVIEW', 'GLBATCH',  2, 260,  12, 'Velocity 10',            5, 3, 0),
  ('PLEXD:GATEWAY', 'PLEXD:SYSG:PLEXVIEW', 'TESTALL',  1, 999,   1, 'Velocity 1',             5, 3, 0);

------------------------------------------------------------------------
-- Enqueue contention as the PlexHubs see it (MGLBLENQ)
--   One row per owner (OWNINGAS) or waiter (WAITINGAS) of a contended
--   resource; OWNTASKCT, WAITTASKCT and MAXWAITTM are the resource's
--   figures as the PlexHub counts them.  TYPE 0 is an exclusive request,
--   1 a shared one.  ENQPFLAG 128 marks an owner that is not the true
--   owner (MIM holding the resource for a job elsewhere).
------------------------------------------------------------------------

-- Enqplex PLEXA.  Its one PlexHub sees everything, so phase II is skipped.
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  -- A generation data set held by the job that creates it.
  ('PLEXA:GATEWAY', 'SYSDSN',   'PROD.BILLING.DAILY.G0412V00', 1, 2, 1820, 'BILLJOB1', '',         'SYSA', 0, 0,   58,    0, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  ('PLEXA:GATEWAY', 'SYSDSN',   'PROD.BILLING.DAILY.G0412V00', 1, 2, 1820, '',         'BILLRPT',  'SYSB', 0, 1,  112, 1820, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  ('PLEXA:GATEWAY', 'SYSDSN',   'PROD.BILLING.DAILY.G0412V00', 1, 2, 1820, '',         'BILLEXT',  'SYSA', 0, 0,   61,  745, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  -- A user catalog being backed up, while BILLJOB1 waits for it to
  -- catalog the generation it holds: the billing jobs above wait on
  -- BILLJOB1, which waits on CATBKUP (a dependency chain).
  ('PLEXA:GATEWAY', 'SYSIGGV2', 'CATALOG.PLEXA.UCAT01',        1, 1,  210, 'CATBKUP',  '',         'SYSB', 0, 0,   97,    0, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  ('PLEXA:GATEWAY', 'SYSIGGV2', 'CATALOG.PLEXA.UCAT01',        1, 1,  210, '',         'BILLJOB1', 'SYSA', 0, 0,   58,  210, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  -- Two users editing the same member.
  ('PLEXA:GATEWAY', 'SPFEDIT',  'SYS1.PROCLIB(NIGHTLY)',       1, 1,   95, 'TSOU014',  '',         'SYSA', 1, 0,  203,    0, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0),
  ('PLEXA:GATEWAY', 'SPFEDIT',  'SYS1.PROCLIB(NIGHTLY)',       1, 1,   95, '',         'TSOU022',  'SYSB', 1, 0,  187,   95, 'YES', 'PLEXA:SYSA:PLEXVIEW', 0);

-- Enqplex PLEXMIM, as PLEXB sees it.
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  -- The payroll master: MIMGR1 holds it on SYSC for the real owner, a job
  -- in PLEXC that PLEXB cannot see.  Phase II finds it on SYSE.
  ('PLEXB:GATEWAY', 'SYSDSN',   'PROD.PAYROLL.MASTER',         1, 1,  640, 'MIMGR1',   '',         'SYSC', 0, 0,   36,    0, 'YES', 'PLEXB:SYSC:PLEXVIEW', 128),
  ('PLEXB:GATEWAY', 'SYSDSN',   'PROD.PAYROLL.MASTER',         1, 1,  640, '',         'PAYRPT1',  'SYSC', 0, 0,   71,  640, 'YES', 'PLEXB:SYSC:PLEXVIEW', 0),
  -- The shared user catalog: a waiter on each side, the owner on SYSF,
  -- which phase II cannot ask.  It stays without an owner.
  ('PLEXB:GATEWAY', 'SYSIGGV2', 'CATALOG.SHARED.UCAT',         0, 1,  330, '',         'LISTC01',  'SYSC', 0, 1,   88,  330, 'YES', 'PLEXB:SYSC:PLEXVIEW', 0);

-- Enqplex PLEXMIM, as PLEXC sees it.
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  ('PLEXC:GATEWAY', 'SYSIGGV2', 'CATALOG.SHARED.UCAT',         0, 1,  415, '',         'DEFCL02',  'SYSE', 0, 0,  102,  415, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0),
  -- A VVDS held exclusively by its true owner: once that is known, phase II
  -- asks nobody about it (SYSD's waiter below is never fetched).
  ('PLEXC:GATEWAY', 'SYSZVVDS', 'SYS1.VVDS.VGLO002',           1, 1,  120, 'VSAMRORG', '',         'SYSE', 0, 0,  129,    0, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0),
  ('PLEXC:GATEWAY', 'SYSZVVDS', 'SYS1.VVDS.VGLO002',           1, 1,  120, '',         'ONLREG1',  'SYSF', 0, 0,   53,  120, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0),
  -- The ledger input, read by shared owners: PLEXC knows one reader, phase
  -- II finds the other on SYSC (and SYSD repeats it).
  ('PLEXC:GATEWAY', 'SYSDSN',   'PROD.GL.MONTHEND.INPUT',      1, 1,   75, 'GLRPT2',   '',         'SYSE', 0, 1,  140,    0, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0),
  ('PLEXC:GATEWAY', 'SYSDSN',   'PROD.GL.MONTHEND.INPUT',      1, 1,   75, '',         'GLPOST',   'SYSF', 0, 0,   66,   75, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0);

-- The offline PlexHub's contention: never read.
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  ('PLEXD:GATEWAY', 'SYSDSN',   'TEST.NEVER.SEEN',             1, 1, 9999, 'TESTJOB',  '',         'SYSG', 0, 0,   30,    0, 'YES', 'PLEXD:SYSG:PLEXVIEW', 0);

------------------------------------------------------------------------
-- The systems' own enqueues (ENQ_RESRC, ENQ_TASKS at each W node's
-- through-node), read in phase II.  RIB joins a task to its resource;
-- STATUS 1 is an owner, 2 a waiter.  A system also lists the tasks of the
-- other systems of its sysplex that share the resource.
------------------------------------------------------------------------

-- SYSA: an auditor waits for the billing generation too, but enqplex
-- PLEXA is a single sysplex without MIM and phase II never asks.
INSERT INTO ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME) VALUES
  ('SYSA:AGENT', 1001, 'SYSDSN',  'PROD.BILLING.DAILY.G0412V00'),
  ('SYSA:AGENT', 1002, 'SYSDSN',  'SYS1.LINKLIB');
INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG) VALUES
  ('SYSA:AGENT', 1001, 1, 'BILLJOB1', 0, 0,  58, 'SYSA',    0, 0),
  ('SYSA:AGENT', 1001, 2, 'BILLAUD',  0, 1,  77, 'SYSA', 1500, 0),
  ('SYSA:AGENT', 1002, 1, 'LLA',      0, 1,  25, 'SYSA',    0, 0);

-- SYSB: nothing contended of its own.
INSERT INTO ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME) VALUES
  ('SYSB:AGENT', 2001, 'SYSDSN',  'SYS1.LINKLIB');
INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG) VALUES
  ('SYSB:AGENT', 2001, 1, 'LLA',      0, 1,  25, 'SYSB',    0, 0);

-- SYSC: the other reader of the ledger input (new in phase II).  Asked
-- about the payroll master and the shared catalog it is not: PLEXB already
-- reported tasks on SYSC for both.
INSERT INTO ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME) VALUES
  ('SYSC:AGENT', 3001, 'SYSDSN',  'PROD.GL.MONTHEND.INPUT'),
  ('SYSC:AGENT', 3002, 'SYSDSN',  'PROD.PAYROLL.MASTER');
INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG) VALUES
  ('SYSC:AGENT', 3001, 1, 'GLRPT1',   0, 1,  91, 'SYSC',    0, 0),
  ('SYSC:AGENT', 3002, 1, 'MIMGR1',   0, 0,  36, 'SYSC',    0, 128),
  ('SYSC:AGENT', 3002, 2, 'PAYRPT1',  0, 0,  71, 'SYSC',  640, 0);

-- SYSD: asked about the payroll master, it repeats MIMGR1 and PAYRPT1 on
-- SYSC (dropped as redundant) and adds its own waiter PAYRPT2.  It repeats
-- GLRPT1 on SYSC too (dropped).  Its waiter for the VVDS is never asked for.
INSERT INTO ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME) VALUES
  ('SYSD:AGENT', 4001, 'SYSDSN',   'PROD.PAYROLL.MASTER'),
  ('SYSD:AGENT', 4002, 'SYSDSN',   'PROD.GL.MONTHEND.INPUT'),
  ('SYSD:AGENT', 4003, 'SYSZVVDS', 'SYS1.VVDS.VGLO002');
INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG) VALUES
  ('SYSD:AGENT', 4001, 1, 'MIMGR1',   0, 0,  36, 'SYSC',    0, 128),
  ('SYSD:AGENT', 4001, 2, 'PAYRPT1',  0, 0,  71, 'SYSC',  640, 0),
  ('SYSD:AGENT', 4001, 2, 'PAYRPT2',  0, 0, 118, 'SYSD',  905, 0),
  ('SYSD:AGENT', 4002, 1, 'GLRPT1',   0, 1,  91, 'SYSC',    0, 0),
  ('SYSD:AGENT', 4003, 2, 'BATCHX',   0, 0, 150, 'SYSD',   60, 0);

-- SYSE: the true owner of the payroll master, an exclusive update job.
INSERT INTO ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME) VALUES
  ('SYSE:AGENT', 5001, 'SYSDSN',  'PROD.PAYROLL.MASTER'),
  ('SYSE:AGENT', 5002, 'SYSDSN',  'SYS1.LINKLIB');
INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG) VALUES
  ('SYSE:AGENT', 5001, 1, 'PAYUPDT',  0, 0,  64, 'SYSE',    0, 0),
  ('SYSE:AGENT', 5002, 1, 'LLA',      0, 1,  25, 'SYSE',    0, 0);
