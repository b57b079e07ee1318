-- The hub database: the hub's node directory and every agent table the views
-- read.  Column types give the widths delivered to the views: CHAR(n) as n
-- bytes blank-padded, INTEGER 4 bytes, SMALLINT 2, TINYINT 1.  Character
-- comparisons ignore trailing blanks (COLLATE RTRIM), as SQL CHAR does.
--
-- The CHECK constraints keep out what a column cannot carry to the views:
-- in a CHAR(n) column anything but text, text of more than n bytes once
-- trailing blanks are dropped, or text holding a NUL byte; in an integer
-- column anything but an integer (text, a real number, a blob), or an
-- integer outside the range the views read the column in: INTEGER the
-- signed 32-bit range; SMALLINT and TINYINT signed (-32768 to 32767, -128
-- to 127), unsigned where the range starts at 0 (ASID, an unsigned
-- halfword: 0 to 65535), or either way where the views read it both ways
-- (ENQPFLAG, a byte the enqueue merge takes in signed and tests as unsigned
-- flag bits: -128 to 255).  The data server reads these ranges from this
-- file.  NULL stays allowed everywhere.  (Not STRICT tables: they would drop
-- the CHAR(n) widths.)  A hub file made without these checks is still
-- served; a view query that meets such a value fails.
--
-- A PostgreSQL hub has this schema's twin, made from this file (hub/store/pg_hub.h).
--
-- Every agent table carries AT_NODE: the node whose AT clause reaches the row.
-- A statement AT ("X") sees the rows whose AT_NODE is X.  Rows come back in
-- the order they were inserted unless a statement orders them.

CREATE TABLE IF NOT EXISTS INODESTS (
  NODE       CHAR(32) COLLATE RTRIM CHECK (typeof(NODE) IN ('text', 'null') AND length(CAST(rtrim(NODE) AS BLOB)) <= 32 AND instr(CAST(NODE AS BLOB), X'00') = 0),
  THRUNODE   CHAR(32) COLLATE RTRIM CHECK (typeof(THRUNODE) IN ('text', 'null') AND length(CAST(rtrim(THRUNODE) AS BLOB)) <= 32 AND instr(CAST(THRUNODE AS BLOB), X'00') = 0),
  AFFINITIES CHAR(43) COLLATE RTRIM CHECK (typeof(AFFINITIES) IN ('text', 'null') AND length(CAST(rtrim(AFFINITIES) AS BLOB)) <= 43 AND instr(CAST(AFFINITIES AS BLOB), X'00') = 0),
  Q9ONLINE   CHAR(1)  COLLATE RTRIM CHECK (typeof(Q9ONLINE) IN ('text', 'null') AND length(CAST(rtrim(Q9ONLINE) AS BLOB)) <= 1 AND instr(CAST(Q9ONLINE AS BLOB), X'00') = 0)
);

-- Coupling facility structures (PLEXCFSV).
CREATE TABLE IF NOT EXISTS MCFSTRCT (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  STRUCTNAME CHAR(16) COLLATE RTRIM CHECK (typeof(STRUCTNAME) IN ('text', 'null') AND length(CAST(rtrim(STRUCTNAME) AS BLOB)) <= 16 AND instr(CAST(STRUCTNAME AS BLOB), X'00') = 0),
  CFSYSTEM   CHAR(8)  COLLATE RTRIM CHECK (typeof(CFSYSTEM) IN ('text', 'null') AND length(CAST(rtrim(CFSYSTEM) AS BLOB)) <= 8 AND instr(CAST(CFSYSTEM AS BLOB), X'00') = 0),
  PRBLMUSERS INTEGER                CHECK (typeof(PRBLMUSERS) IN ('integer', 'null') AND PRBLMUSERS BETWEEN -2147483648 AND 2147483647),
  TOTALUSERS INTEGER                CHECK (typeof(TOTALUSERS) IN ('integer', 'null') AND TOTALUSERS BETWEEN -2147483648 AND 2147483647)
);
-- Each summary view asks one node for its rows by the ranking column, the
-- highest first and the first inserted of equals: the ranking column is
-- indexed descending, so that the index gives that order with no sort (a hub
-- file made with the ascending index answers the same, sorting).
CREATE INDEX IF NOT EXISTS MCFSTRCT_AT ON MCFSTRCT (AT_NODE, PRBLMUSERS DESC);

-- Global resource serialization (PLEXGRSV).
CREATE TABLE IF NOT EXISTS VGRS_TABLE (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  GRSMVSNAME CHAR(8)  COLLATE RTRIM CHECK (typeof(GRSMVSNAME) IN ('text', 'null') AND length(CAST(rtrim(GRSMVSNAME) AS BLOB)) <= 8 AND instr(CAST(GRSMVSNAME AS BLOB), X'00') = 0),
  GRSACRSPTM INTEGER                CHECK (typeof(GRSACRSPTM) IN ('integer', 'null') AND GRSACRSPTM BETWEEN -2147483648 AND 2147483647),
  GRSEXRSPTM INTEGER                CHECK (typeof(GRSEXRSPTM) IN ('integer', 'null') AND GRSEXRSPTM BETWEEN -2147483648 AND 2147483647),
  GRSRESMIL  INTEGER                CHECK (typeof(GRSRESMIL) IN ('integer', 'null') AND GRSRESMIL BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS VGRS_TABLE_AT ON VGRS_TABLE (AT_NODE, GRSACRSPTM DESC);

-- Global enqueue contention (PLEXENQV, ENQMERGE phase I).
CREATE TABLE IF NOT EXISTS MGLBLENQ (
  AT_NODE    CHAR(32)  COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  MAJORNAME  CHAR(8)   COLLATE RTRIM CHECK (typeof(MAJORNAME) IN ('text', 'null') AND length(CAST(rtrim(MAJORNAME) AS BLOB)) <= 8 AND instr(CAST(MAJORNAME AS BLOB), X'00') = 0),
  MINORNAME  CHAR(255) COLLATE RTRIM CHECK (typeof(MINORNAME) IN ('text', 'null') AND length(CAST(rtrim(MINORNAME) AS BLOB)) <= 255 AND instr(CAST(MINORNAME AS BLOB), X'00') = 0),
  OWNTASKCT  INTEGER                 CHECK (typeof(OWNTASKCT) IN ('integer', 'null') AND OWNTASKCT BETWEEN -2147483648 AND 2147483647),
  WAITTASKCT INTEGER                 CHECK (typeof(WAITTASKCT) IN ('integer', 'null') AND WAITTASKCT BETWEEN -2147483648 AND 2147483647),
  MAXWAITTM  INTEGER                 CHECK (typeof(MAXWAITTM) IN ('integer', 'null') AND MAXWAITTM BETWEEN -2147483648 AND 2147483647),
  OWNINGAS   CHAR(8)   COLLATE RTRIM CHECK (typeof(OWNINGAS) IN ('text', 'null') AND length(CAST(rtrim(OWNINGAS) AS BLOB)) <= 8 AND instr(CAST(OWNINGAS AS BLOB), X'00') = 0),
  WAITINGAS  CHAR(8)   COLLATE RTRIM CHECK (typeof(WAITINGAS) IN ('text', 'null') AND length(CAST(rtrim(WAITINGAS) AS BLOB)) <= 8 AND instr(CAST(WAITINGAS AS BLOB), X'00') = 0),
  SYSNAME    CHAR(8)   COLLATE RTRIM CHECK (typeof(SYSNAME) IN ('text', 'null') AND length(CAST(rtrim(SYSNAME) AS BLOB)) <= 8 AND instr(CAST(SYSNAME AS BLOB), X'00') = 0),
  SWAPPED    TINYINT                 CHECK (typeof(SWAPPED) IN ('integer', 'null') AND SWAPPED BETWEEN -128 AND 127),
  TYPE       TINYINT                 CHECK (typeof(TYPE) IN ('integer', 'null') AND TYPE BETWEEN -128 AND 127),
  ASID       SMALLINT                CHECK (typeof(ASID) IN ('integer', 'null') AND ASID BETWEEN 0 AND 65535),
  WAITTIME   INTEGER                 CHECK (typeof(WAITTIME) IN ('integer', 'null') AND WAITTIME BETWEEN -2147483648 AND 2147483647),
  REPORT     CHAR(3)   COLLATE RTRIM CHECK (typeof(REPORT) IN ('text', 'null') AND length(CAST(rtrim(REPORT) AS BLOB)) <= 3 AND instr(CAST(REPORT AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32)  COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  ENQPFLAG   TINYINT                 CHECK (typeof(ENQPFLAG) IN ('integer', 'null') AND ENQPFLAG BETWEEN -128 AND 255)
);
CREATE INDEX IF NOT EXISTS MGLBLENQ_AT ON MGLBLENQ (AT_NODE, MAXWAITTM DESC);
CREATE INDEX IF NOT EXISTS MGLBLENQ_NAME ON MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME);

-- DASD contention (PLEXDASV).
CREATE TABLE IF NOT EXISTS MDASD_SYS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  GROUPNAME  CHAR(30) COLLATE RTRIM CHECK (typeof(GROUPNAME) IN ('text', 'null') AND length(CAST(rtrim(GROUPNAME) AS BLOB)) <= 30 AND instr(CAST(GROUPNAME AS BLOB), X'00') = 0),
  HICONTNDX  INTEGER                CHECK (typeof(HICONTNDX) IN ('integer', 'null') AND HICONTNDX BETWEEN -2147483648 AND 2147483647),
  HICONDXVOL CHAR(6)  COLLATE RTRIM CHECK (typeof(HICONDXVOL) IN ('text', 'null') AND length(CAST(rtrim(HICONDXVOL) AS BLOB)) <= 6 AND instr(CAST(HICONDXVOL AS BLOB), X'00') = 0),
  AVGCONTNDX INTEGER                CHECK (typeof(AVGCONTNDX) IN ('integer', 'null') AND AVGCONTNDX BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS MDASD_SYS_AT ON MDASD_SYS (AT_NODE, HICONTNDX DESC);

-- XCF groups (PLEXXCFV).
CREATE TABLE IF NOT EXISTS XCF_GROUP (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  GRP_NAME   CHAR(8)  COLLATE RTRIM CHECK (typeof(GRP_NAME) IN ('text', 'null') AND length(CAST(rtrim(GRP_NAME) AS BLOB)) <= 8 AND instr(CAST(GRP_NAME AS BLOB), X'00') = 0),
  MEMBERCT   INTEGER                CHECK (typeof(MEMBERCT) IN ('integer', 'null') AND MEMBERCT BETWEEN -2147483648 AND 2147483647),
  PROBCT     INTEGER                CHECK (typeof(PROBCT) IN ('integer', 'null') AND PROBCT BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS XCF_GROUP_AT ON XCF_GROUP (AT_NODE, PROBCT DESC);

-- Workload service classes by period (PLEXWLMV).
CREATE TABLE IF NOT EXISTS MSRVCLS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  CLSNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(CLSNAME) IN ('text', 'null') AND length(CAST(rtrim(CLSNAME) AS BLOB)) <= 8 AND instr(CAST(CLSNAME AS BLOB), X'00') = 0),
  PERIODNUM  SMALLINT               CHECK (typeof(PERIODNUM) IN ('integer', 'null') AND PERIODNUM BETWEEN -32768 AND 32767),
  PERHINDX   INTEGER                CHECK (typeof(PERHINDX) IN ('integer', 'null') AND PERHINDX BETWEEN -2147483648 AND 2147483647),
  PERHACT    INTEGER                CHECK (typeof(PERHACT) IN ('integer', 'null') AND PERHACT BETWEEN -2147483648 AND 2147483647),
  PERGOAL    CHAR(30) COLLATE RTRIM CHECK (typeof(PERGOAL) IN ('text', 'null') AND length(CAST(rtrim(PERGOAL) AS BLOB)) <= 30 AND instr(CAST(PERGOAL AS BLOB), X'00') = 0),
  PERGIMP    SMALLINT               CHECK (typeof(PERGIMP) IN ('integer', 'null') AND PERGIMP BETWEEN -32768 AND 32767),
  PERGLTYP   TINYINT                CHECK (typeof(PERGLTYP) IN ('integer', 'null') AND PERGLTYP BETWEEN -128 AND 127),
  PERUNIT    TINYINT                CHECK (typeof(PERUNIT) IN ('integer', 'null') AND PERUNIT BETWEEN -128 AND 127)
);
CREATE INDEX IF NOT EXISTS MSRVCLS_AT ON MSRVCLS (AT_NODE, PERIODNUM, PERHINDX DESC);

-- Systems of a sysplex and their enqplex (ENQMERGE configuration).
CREATE TABLE IF NOT EXISTS MXCFSYS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  SYS_NAME   CHAR(8)  COLLATE RTRIM CHECK (typeof(SYS_NAME) IN ('text', 'null') AND length(CAST(rtrim(SYS_NAME) AS BLOB)) <= 8 AND instr(CAST(SYS_NAME AS BLOB), X'00') = 0),
  MON_INTVL  INTEGER                CHECK (typeof(MON_INTVL) IN ('integer', 'null') AND MON_INTVL BETWEEN -2147483648 AND 2147483647),
  OPR_INTVL  INTEGER                CHECK (typeof(OPR_INTVL) IN ('integer', 'null') AND OPR_INTVL BETWEEN -2147483648 AND 2147483647),
  STATUS     CHAR(16) COLLATE RTRIM CHECK (typeof(STATUS) IN ('text', 'null') AND length(CAST(rtrim(STATUS) AS BLOB)) <= 16 AND instr(CAST(STATUS AS BLOB), X'00') = 0),
  MVSVERS    CHAR(16) COLLATE RTRIM CHECK (typeof(MVSVERS) IN ('text', 'null') AND length(CAST(rtrim(MVSVERS) AS BLOB)) <= 16 AND instr(CAST(MVSVERS AS BLOB), X'00') = 0),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32 AND instr(CAST(ORIGINNODE AS BLOB), X'00') = 0),
  ENQPLEX    CHAR(32) COLLATE RTRIM CHECK (typeof(ENQPLEX) IN ('text', 'null') AND length(CAST(rtrim(ENQPLEX) AS BLOB)) <= 32 AND instr(CAST(ENQPLEX AS BLOB), X'00') = 0)
);
CREATE INDEX IF NOT EXISTS MXCFSYS_AT ON MXCFSYS (AT_NODE);

-- A system's own enqueue resources and tasks (ENQMERGE phase II).
CREATE TABLE IF NOT EXISTS ENQ_RESRC (
  AT_NODE    CHAR(32)  COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  RIB        INTEGER                 CHECK (typeof(RIB) IN ('integer', 'null') AND RIB BETWEEN -2147483648 AND 2147483647),
  MAJOR_NAME CHAR(8)   COLLATE RTRIM CHECK (typeof(MAJOR_NAME) IN ('text', 'null') AND length(CAST(rtrim(MAJOR_NAME) AS BLOB)) <= 8 AND instr(CAST(MAJOR_NAME AS BLOB), X'00') = 0),
  MINOR_NAME CHAR(255) COLLATE RTRIM CHECK (typeof(MINOR_NAME) IN ('text', 'null') AND length(CAST(rtrim(MINOR_NAME) AS BLOB)) <= 255 AND instr(CAST(MINOR_NAME AS BLOB), X'00') = 0)
);
CREATE INDEX IF NOT EXISTS ENQ_RESRC_AT ON ENQ_RESRC (AT_NODE, MAJOR_NAME, MINOR_NAME);

CREATE TABLE IF NOT EXISTS ENQ_TASKS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32 AND instr(CAST(AT_NODE AS BLOB), X'00') = 0),
  RIB        INTEGER                CHECK (typeof(RIB) IN ('integer', 'null') AND RIB BETWEEN -2147483648 AND 2147483647),
  STATUS     INTEGER                CHECK (typeof(STATUS) IN ('integer', 'null') AND STATUS BETWEEN -2147483648 AND 2147483647),
  JOBNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(JOBNAME) IN ('text', 'null') AND length(CAST(rtrim(JOBNAME) AS BLOB)) <= 8 AND instr(CAST(JOBNAME AS BLOB), X'00') = 0),
  SWAPPED    TINYINT                CHECK (typeof(SWAPPED) IN ('integer', 'null') AND SWAPPED BETWEEN -128 AND 127),
  TYPE       TINYINT                CHECK (typeof(TYPE) IN ('integer', 'null') AND TYPE BETWEEN -128 AND 127),
  ASID       SMALLINT               CHECK (typeof(ASID) IN ('integer', 'null') AND ASID BETWEEN 0 AND 65535),
  SYSNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(SYSNAME) IN ('text', 'null') AND length(CAST(rtrim(SYSNAME) AS BLOB)) <= 8 AND instr(CAST(SYSNAME AS BLOB), X'00') = 0),
  WAIT_TIME  INTEGER                CHECK (typeof(WAIT_TIME) IN ('integer', 'null') AND WAIT_TIME BETWEEN -2147483648 AND 2147483647),
  ENQPFLAG   TINYINT                CHECK (typeof(ENQPFLAG) IN ('integer', 'null') AND ENQPFLAG BETWEEN -128 AND 255)
);
CREATE INDEX IF NOT EXISTS ENQ_TASKS_AT ON ENQ_TASKS (AT_NODE, RIB);
