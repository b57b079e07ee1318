-- A deadlock across two sysplexes: a small hub of one MIM-managed enqplex.
--
--   PLEXP  system SYSP   enqplex FINPLEX, whose enqueues the MIM job MIMGR
--   PLEXQ  system SYSQ     propagates between the two sysplexes
--
-- ACCTUPD on SYSP holds the accounts master and waits for the ledger
-- master; LEDGUPD on SYSQ holds the ledger master and waits for the
-- accounts master.  Neither can go on: a ring of two waits.  MIMGR holds
-- each data set on the other system for its true owner, so each PlexHub
-- sees its own job wait on MIMGR; only the two put together show the ring.
-- ACCTRPT, a reader of the accounts master, waits behind the deadlock
-- without being part of it.
--
--   hubsql --hub examples/deadlock-hub.sql --tree
--   hubsql --hub examples/deadlock-hub.sql "SELECT * FROM ENQCHAINS"

INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES
  ('PLEXP:SYSP:PLEXVIEW', 'PLEXP:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('PLEXQ:SYSQ:PLEXVIEW', 'PLEXQ:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('SYSP:MVS',            'SYSP:AGENT',    'W00000000000000000000000000000000000000000A', 'Y'),
  ('SYSQ:MVS',            'SYSQ:AGENT',    'W00000000000000000000000000000000000000000A', 'Y');

INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES
  ('PLEXP:GATEWAY', 'SYSP', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXP:SYSP:PLEXVIEW', 'FINPLEX.MIMGR'),
  ('PLEXQ:GATEWAY', 'SYSQ', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXQ:SYSQ:PLEXVIEW', 'FINPLEX.MIMGR');

-- ENQPFLAG 128: MIMGR holds the data set for a job on the other system.
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  ('PLEXP:GATEWAY', 'SYSDSN', 'PROD.ACCOUNTS.MASTER', 1, 1, 120, 'ACCTUPD', '',        'SYSP', 0, 0, 42,   0, 'YES', 'PLEXP:SYSP:PLEXVIEW', 0),
  ('PLEXP:GATEWAY', 'SYSDSN', 'PROD.ACCOUNTS.MASTER', 1, 1, 120, '',        'ACCTRPT', 'SYSP', 0, 1, 57, 120, 'YES', 'PLEXP:SYSP:PLEXVIEW', 0),
  ('PLEXP:GATEWAY', 'SYSDSN', 'PROD.LEDGER.MASTER',   1, 1, 480, 'MIMGR',   '',        'SYSP', 0, 0, 30,   0, 'YES', 'PLEXP:SYSP:PLEXVIEW', 128),
  ('PLEXP:GATEWAY', 'SYSDSN', 'PROD.LEDGER.MASTER',   1, 1, 480, '',        'ACCTUPD', 'SYSP', 0, 0, 42, 480, 'YES', 'PLEXP:SYSP:PLEXVIEW', 0);
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES
  ('PLEXQ:GATEWAY', 'SYSDSN', 'PROD.LEDGER.MASTER',   1, 0,   0, 'LEDGUPD', '',        'SYSQ', 0, 0, 77,   0, 'YES', 'PLEXQ:SYSQ:PLEXVIEW', 0),
  ('PLEXQ:GATEWAY', 'SYSDSN', 'PROD.ACCOUNTS.MASTER', 1, 1, 300, 'MIMGR',   '',        'SYSQ', 0, 0, 30,   0, 'YES', 'PLEXQ:SYSQ:PLEXVIEW', 128),
  ('PLEXQ:GATEWAY', 'SYSDSN', 'PROD.ACCOUNTS.MASTER', 1, 1, 300, '',        'LEDGUPD', 'SYSQ', 0, 0, 77, 300, 'YES', 'PLEXQ:SYSQ:PLEXVIEW', 0);
