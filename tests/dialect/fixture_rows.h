// fixture_rows.h - the rows of the dialect tests' hub, in SQL both SQLite and
// PostgreSQL take (the names fold to PostgreSQL's lower case).
#pragma once

namespace hub::dialect::test {

// Values are positional unless an INSERT names its columns, so they must follow the schema's
// column order. Insertion order is part of the data because it settles ties, as between S2 and S3,
// both 9 on PRBLMUSERS. Some rows are near-duplicates on purpose: 'PH3 ' has a trailing blank,
// 'sysb' is lower case, and 'A1x' is what A[1]? would match if its brackets were special. In SQL
// 'A''''B' stores A''B while 'A''B' stores A'B. RIB 1 exists under both PLEXHUB1:HUB and OTHER, so
// a join on RIB without a node mixes the two.
inline constexpr const char* kFixtureRows = R"(
      INSERT INTO INODESTS VALUES
        ('PH1',  'PLEXHUB1:HUB', '1000000000000000000000000000000000000000000', 'Y'),
        ('PH2',  'PLEXHUB2:HUB', '10000000', 'N'),
        ('SYSA', 'SYSA:HUB',     'W0000000', 'Y'),
        ('PH3 ', 'PLEXHUB3:HUB', '10000000   ', 'Y   '),
        ('sysb', 'SYSB:HUB',     'w0000000', 'Y'),
        ('P7',   'P7:HUB',       '1000000', 'Y'),
        ('A[1]?', 'G1', 'X', 'N'),
        ('A1x',   'G2', 'X', 'N'),
        ('B%_',   'G3', 'X', 'N'),
        ('BXY',   'G4', 'X', 'N');
      -- ties on PRBLMUSERS; the index on (AT_NODE, PRBLMUSERS) read backwards
      -- would give them in reverse order of insertion
      INSERT INTO MCFSTRCT VALUES
        ('PLEXHUB1:HUB', 'PH1', 'S1', 'CF1', 5, 10),
        ('PLEXHUB1:HUB    ', 'PH1', 'S2', 'CF1', 9, 10),
        ('PLEXHUB2:HUB', 'PH2', 'X',  'CF9', 100, 100),
        ('PLEXHUB1:HUB', 'PH1', 'S3', 'CF2', 9, 10),
        ('PLEXHUB1:HUB', 'PH1', 'S4', 'CF2', 1, 10);
      INSERT INTO MSRVCLS VALUES
        ('PLEXHUB1:HUB', 'PH1', 'BATCH', 2, 900, 1, 'G', 1, 1, 1),
        ('PLEXHUB1:HUB', 'PH1', 'ONLINE', 1, 150, 1, 'G', 1, 1, 1),
        ('PLEXHUB1:HUB', 'PH1', 'STC', 1, 300, 1, 'G', 1, 1, 1),
        ('PLEXHUB1:HUB', 'PH1', 'TSO', 1, 300, 1, 'G', 1, 1, 1);
      INSERT INTO MXCFSYS VALUES
        ('PLEXHUB1:HUB', 'SYSB', 60, 60, 'ACTIVE', 'V2', 'PH1', 'PLEXA'),
        ('PLEXHUB2:HUB', 'SYSZ', 60, 60, 'ACTIVE', 'V2', 'PH2', 'PLEXZ'),
        ('PLEXHUB1:HUB', 'SYSA', 60, 60, 'ACTIVE', 'V2', 'PH1', 'PLEXA');
      INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, MAXWAITTM, SYSNAME) VALUES
        ('PLEXHUB1:HUB', 'SYSDSN', 'SYS1.LINKLIB', 7, 'SYSA'),
        ('PLEXHUB1:HUB', 'O''NEIL', 'A''''B', 3, 'SYSA'),
        ('PLEXHUB1:HUB', 'O''NEIL', 'A''B', 4, 'SYSB'),
        ('PLEXHUB2:HUB', 'O''NEIL', 'A''''B', 5, 'SYSZ');
      INSERT INTO ENQ_RESRC VALUES
        ('PLEXHUB1:HUB', 1, 'SYSDSN', 'SYS1.LINKLIB'),
        ('OTHER',        1, 'SYSDSN', 'SYS1.LINKLIB'),
        ('PLEXHUB1:HUB', 2, 'O''K', 'IT''S'),
        ('PLEXHUB1:HUB', 3, 'SYSDSN', 'NOT.ASKED');
      INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME) VALUES
        ('PLEXHUB1:HUB', 2, 1, 'JOB2A'),
        ('PLEXHUB1:HUB', 1, 0, 'JOB1A'),
        ('OTHER',        1, 1, 'ALIEN'),
        ('PLEXHUB1:HUB', 2, 0, 'JOB2B'),
        ('PLEXHUB1:HUB', 3, 1, 'JOB3'),
        ('PLEXHUB1:HUB', 1, 1, 'JOB1B');
    )";

}  // namespace hub::dialect::test
