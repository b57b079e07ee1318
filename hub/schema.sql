-- The hub database: the hub's node directory and every agent table the views
-- read.  Column types give the widths delivered to the views: CHAR(n) as n
-- bytes blank-padded, INTEGER 4 bytes, SMALLINT 2, TINYINT 1.  Character
-- comparisons ignore trailing blanks (COLLATE RTRIM), as SQL CHAR does.
--
-- The CHECK constraints keep out what a column cannot carry to the views:
-- in a CHAR(n) column anything but text, or text of more than n bytes once
-- trailing blanks are dropped; in an integer column anything but an integer
-- (text, a real number, a blob), or an integer outside the column's width
-- read either way: TINYINT -128 to 255 (flag bytes are unsigned where the
-- views say so), SMALLINT -32768 to 65535, INTEGER the signed 32-bit range.
-- NULL stays allowed everywhere.  (Not STRICT tables: they would drop the
-- CHAR(n) widths.)  A hub file made without these checks is still served; a
-- view query that meets such a value fails.
--
-- A PostgreSQL hub has this schema's twin, made from this file (hub/store/pg_hub.h).
--
-- Every agent table carries AT_NODE: the node whose AT clause reaches the row.
-- A statement AT ("X") sees the rows whose AT_NODE is X.  Rows come back in
-- the order they were inserted unless a statement orders them.

CREATE TABLE IF NOT EXISTS INODESTS (
  NODE       CHAR(32) COLLATE RTRIM CHECK (typeof(NODE) IN ('text', 'null') AND length(CAST(rtrim(NODE) AS BLOB)) <= 32),
  THRUNODE   CHAR(32) COLLATE RTRIM CHECK (typeof(THRUNODE) IN ('text', 'null') AND length(CAST(rtrim(THRUNODE) AS BLOB)) <= 32),
  AFFINITIES CHAR(43) COLLATE RTRIM CHECK (typeof(AFFINITIES) IN ('text', 'null') AND length(CAST(rtrim(AFFINITIES) AS BLOB)) <= 43),
  Q9ONLINE   CHAR(1)  COLLATE RTRIM CHECK (typeof(Q9ONLINE) IN ('text', 'null') AND length(CAST(rtrim(Q9ONLINE) AS BLOB)) <= 1)
);

-- Coupling facility structures (PLEXCFSV).
CREATE TABLE IF NOT EXISTS MCFSTRCT (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  STRUCTNAME CHAR(16) COLLATE RTRIM CHECK (typeof(STRUCTNAME) IN ('text', 'null') AND length(CAST(rtrim(STRUCTNAME) AS BLOB)) <= 16),
  CFSYSTEM   CHAR(8)  COLLATE RTRIM CHECK (typeof(CFSYSTEM) IN ('text', 'null') AND length(CAST(rtrim(CFSYSTEM) AS BLOB)) <= 8),
  PRBLMUSERS INTEGER                CHECK (typeof(PRBLMUSERS) IN ('integer', 'null') AND PRBLMUSERS BETWEEN -2147483648 AND 2147483647),
  TOTALUSERS INTEGER                CHECK (typeof(TOTALUSERS) IN ('integer', 'null') AND TOTALUSERS BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS MCFSTRCT_AT ON MCFSTRCT (AT_NODE, PRBLMUSERS);

-- Global resource serialization (PLEXGRSV).
CREATE TABLE IF NOT EXISTS VGRS_TABLE (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  GRSMVSNAME CHAR(8)  COLLATE RTRIM CHECK (typeof(GRSMVSNAME) IN ('text', 'null') AND length(CAST(rtrim(GRSMVSNAME) AS BLOB)) <= 8),
  GRSACRSPTM INTEGER                CHECK (typeof(GRSACRSPTM) IN ('integer', 'null') AND GRSACRSPTM BETWEEN -2147483648 AND 2147483647),
  GRSEXRSPTM INTEGER                CHECK (typeof(GRSEXRSPTM) IN ('integer', 'null') AND GRSEXRSPTM BETWEEN -2147483648 AND 2147483647),
  GRSRESMIL  INTEGER                CHECK (typeof(GRSRESMIL) IN ('integer', 'null') AND GRSRESMIL BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS VGRS_TABLE_AT ON VGRS_TABLE (AT_NODE, GRSACRSPTM);

-- Global enqueue contention (PLEXENQV, ENQMERGE phase I).
CREATE TABLE IF NOT EXISTS MGLBLENQ (
  AT_NODE    CHAR(32)  COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  MAJORNAME  CHAR(8)   COLLATE RTRIM CHECK (typeof(MAJORNAME) IN ('text', 'null') AND length(CAST(rtrim(MAJORNAME) AS BLOB)) <= 8),
  MINORNAME  CHAR(255) COLLATE RTRIM CHECK (typeof(MINORNAME) IN ('text', 'null') AND length(CAST(rtrim(MINORNAME) AS BLOB)) <= 255),
  OWNTASKCT  INTEGER                 CHECK (typeof(OWNTASKCT) IN ('integer', 'null') AND OWNTASKCT BETWEEN -2147483648 AND 2147483647),
  WAITTASKCT INTEGER                 CHECK (typeof(WAITTASKCT) IN ('integer', 'null') AND WAITTASKCT BETWEEN -2147483648 AND 2147483647),
  MAXWAITTM  INTEGER                 CHECK (typeof(MAXWAITTM) IN ('integer', 'null') AND MAXWAITTM BETWEEN -2147483648 AND 2147483647),
  OWNINGAS   CHAR(8)   COLLATE RTRIM CHECK (typeof(OWNINGAS) IN ('text', 'null') AND length(CAST(rtrim(OWNINGAS) AS BLOB)) <= 8),
  WAITINGAS  CHAR(8)   COLLATE RTRIM CHECK (typeof(WAITINGAS) IN ('text', 'null') AND length(CAST(rtrim(WAITINGAS) AS BLOB)) <= 8),
  SYSNAME    CHAR(8)   COLLATE RTRIM CHECK (typeof(SYSNAME) IN ('text', 'null') AND length(CAST(rtrim(SYSNAME) AS BLOB)) <= 8),
  SWAPPED    TINYINT                 CHECK (typeof(SWAPPED) IN ('integer', 'null') AND SWAPPED BETWEEN -128 AND 255),
  TYPE       TINYINT                 CHECK (typeof(TYPE) IN ('integer', 'null') AND TYPE BETWEEN -128 AND 255),
  ASID       SMALLINT                CHECK (typeof(ASID) IN ('integer', 'null') AND ASID BETWEEN -32768 AND 65535),
  WAITTIME   INTEGER                 CHECK (typeof(WAITTIME) IN ('integer', 'null') AND WAITTIME BETWEEN -2147483648 AND 2147483647),
  REPORT     CHAR(3)   COLLATE RTRIM CHECK (typeof(REPORT) IN ('text', 'null') AND length(CAST(rtrim(REPORT) AS BLOB)) <= 3),
  ORIGINNODE CHAR(32)  COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  ENQPFLAG   TINYINT                 CHECK (typeof(ENQPFLAG) IN ('integer', 'null') AND ENQPFLAG BETWEEN -128 AND 255)
);
CREATE INDEX IF NOT EXISTS MGLBLENQ_AT ON MGLBLENQ (AT_NODE, MAXWAITTM);
CREATE INDEX IF NOT EXISTS MGLBLENQ_NAME ON MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME);

-- DASD contention (PLEXDASV).
CREATE TABLE IF NOT EXISTS MDASD_SYS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  GROUPNAME  CHAR(30) COLLATE RTRIM CHECK (typeof(GROUPNAME) IN ('text', 'null') AND length(CAST(rtrim(GROUPNAME) AS BLOB)) <= 30),
  HICONTNDX  INTEGER                CHECK (typeof(HICONTNDX) IN ('integer', 'null') AND HICONTNDX BETWEEN -2147483648 AND 2147483647),
  HICONDXVOL CHAR(6)  COLLATE RTRIM CHECK (typeof(HICONDXVOL) IN ('text', 'null') AND length(CAST(rtrim(HICONDXVOL) AS BLOB)) <= 6),
  AVGCONTNDX INTEGER                CHECK (typeof(AVGCONTNDX) IN ('integer', 'null') AND AVGCONTNDX BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS MDASD_SYS_AT ON MDASD_SYS (AT_NODE, HICONTNDX);

-- XCF groups (PLEXXCFV).
CREATE TABLE IF NOT EXISTS XCF_GROUP (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  GRP_NAME   CHAR(8)  COLLATE RTRIM CHECK (typeof(GRP_NAME) IN ('text', 'null') AND length(CAST(rtrim(GRP_NAME) AS BLOB)) <= 8),
  MEMBERCT   INTEGER                CHECK (typeof(MEMBERCT) IN ('integer', 'null') AND MEMBERCT BETWEEN -2147483648 AND 2147483647),
  PROBCT     INTEGER                CHECK (typeof(PROBCT) IN ('integer', 'null') AND PROBCT BETWEEN -2147483648 AND 2147483647)
);
CREATE INDEX IF NOT EXISTS XCF_GROUP_AT ON XCF_GROUP (AT_NODE, PROBCT);

-- Workload service classes by period (PLEXWLMV).
CREATE TABLE IF NOT EXISTS MSRVCLS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  CLSNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(CLSNAME) IN ('text', 'null') AND length(CAST(rtrim(CLSNAME) AS BLOB)) <= 8),
  PERIODNUM  SMALLINT               CHECK (typeof(PERIODNUM) IN ('integer', 'null') AND PERIODNUM BETWEEN -32768 AND 65535),
  PERHINDX   INTEGER                CHECK (typeof(PERHINDX) IN ('integer', 'null') AND PERHINDX BETWEEN -2147483648 AND 2147483647),
  PERHACT    INTEGER                CHECK (typeof(PERHACT) IN ('integer', 'null') AND PERHACT BETWEEN -2147483648 AND 2147483647),
  PERGOAL    CHAR(30) COLLATE RTRIM CHECK (typeof(PERGOAL) IN ('text', 'null') AND length(CAST(rtrim(PERGOAL) AS BLOB)) <= 30),
  PERGIMP    SMALLINT               CHECK (typeof(PERGIMP) IN ('integer', 'null') AND PERGIMP BETWEEN -32768 AND 65535),
  PERGLTYP   TINYINT                CHECK (typeof(PERGLTYP) IN ('integer', 'null') AND PERGLTYP BETWEEN -128 AND 255),
  PERUNIT    TINYINT                CHECK (typeof(PERUNIT) IN ('integer', 'null') AND PERUNIT BETWEEN -128 AND 255)
);
CREATE INDEX IF NOT EXISTS MSRVCLS_AT ON MSRVCLS (AT_NODE, PERIODNUM, PERHINDX);

-- Systems of a sysplex and their enqplex (ENQMERGE configuration).
CREATE TABLE IF NOT EXISTS MXCFSYS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  SYS_NAME   CHAR(8)  COLLATE RTRIM CHECK (typeof(SYS_NAME) IN ('text', 'null') AND length(CAST(rtrim(SYS_NAME) AS BLOB)) <= 8),
  MON_INTVL  INTEGER                CHECK (typeof(MON_INTVL) IN ('integer', 'null') AND MON_INTVL BETWEEN -2147483648 AND 2147483647),
  OPR_INTVL  INTEGER                CHECK (typeof(OPR_INTVL) IN ('integer', 'null') AND OPR_INTVL BETWEEN -2147483648 AND 2147483647),
  STATUS     CHAR(16) COLLATE RTRIM CHECK (typeof(STATUS) IN ('text', 'null') AND length(CAST(rtrim(STATUS) AS BLOB)) <= 16),
  MVSVERS    CHAR(16) COLLATE RTRIM CHECK (typeof(MVSVERS) IN ('text', 'null') AND length(CAST(rtrim(MVSVERS) AS BLOB)) <= 16),
  ORIGINNODE CHAR(32) COLLATE RTRIM CHECK (typeof(ORIGINNODE) IN ('text', 'null') AND length(CAST(rtrim(ORIGINNODE) AS BLOB)) <= 32),
  ENQPLEX    CHAR(32) COLLATE RTRIM CHECK (typeof(ENQPLEX) IN ('text', 'null') AND length(CAST(rtrim(ENQPLEX) AS BLOB)) <= 32)
);
CREATE INDEX IF NOT EXISTS MXCFSYS_AT ON MXCFSYS (AT_NODE);

-- A system's own enqueue resources and tasks (ENQMERGE phase II).
CREATE TABLE IF NOT EXISTS ENQ_RESRC (
  AT_NODE    CHAR(32)  COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  RIB        INTEGER                 CHECK (typeof(RIB) IN ('integer', 'null') AND RIB BETWEEN -2147483648 AND 2147483647),
  MAJOR_NAME CHAR(8)   COLLATE RTRIM CHECK (typeof(MAJOR_NAME) IN ('text', 'null') AND length(CAST(rtrim(MAJOR_NAME) AS BLOB)) <= 8),
  MINOR_NAME CHAR(255) COLLATE RTRIM CHECK (typeof(MINOR_NAME) IN ('text', 'null') AND length(CAST(rtrim(MINOR_NAME) AS BLOB)) <= 255)
);
CREATE INDEX IF NOT EXISTS ENQ_RESRC_AT ON ENQ_RESRC (AT_NODE, MAJOR_NAME, MINOR_NAME);

CREATE TABLE IF NOT EXISTS ENQ_TASKS (
  AT_NODE    CHAR(32) COLLATE RTRIM CHECK (typeof(AT_NODE) IN ('text', 'null') AND length(CAST(rtrim(AT_NODE) AS BLOB)) <= 32),
  RIB        INTEGER                CHECK (typeof(RIB) IN ('integer', 'null') AND RIB BETWEEN -2147483648 AND 2147483647),
  STATUS     INTEGER                CHECK (typeof(STATUS) IN ('integer', 'null') AND STATUS BETWEEN -2147483648 AND 2147483647),
  JOBNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(JOBNAME) IN ('text', 'null') AND length(CAST(rtrim(JOBNAME) AS BLOB)) <= 8),
  SWAPPED    TINYINT                CHECK (typeof(SWAPPED) IN ('integer', 'null') AND SWAPPED BETWEEN -128 AND 255),
  TYPE       TINYINT                CHECK (typeof(TYPE) IN ('integer', 'null') AND TYPE BETWEEN -128 AND 255),
  ASID       SMALLINT               CHECK (typeof(ASID) IN ('integer', 'null') AND ASID BETWEEN -32768 AND 65535),
  SYSNAME    CHAR(8)  COLLATE RTRIM CHECK (typeof(SYSNAME) IN ('text', 'null') AND length(CAST(rtrim(SYSNAME) AS BLOB)) <= 8),
  WAIT_TIME  INTEGER                CHECK (typeof(WAIT_TIME) IN ('integer', 'null') AND WAIT_TIME BETWEEN -2147483648 AND 2147483647),
  ENQPFLAG   TINYINT                CHECK (typeof(ENQPFLAG) IN ('integer', 'null') AND ENQPFLAG BETWEEN -128 AND 255)
);
CREATE INDEX IF NOT EXISTS ENQ_TASKS_AT ON ENQ_TASKS (AT_NODE, RIB);
