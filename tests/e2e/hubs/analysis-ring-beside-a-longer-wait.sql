-- A ring of two beside a longer wait outside it: A waits for R2 (held by
-- B) 100, B for R1 (held by A) 50 and for R3 (held by C, who waits for
-- nothing) 500.  The ring's chain starts at A, whose wait inside the ring
-- is the longest; B's 500 on C puts B in C's chain.  W waits on both A and
-- B, so it is listed once in each chain it belongs to.
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES ('PLEXA:GATEWAY', 'SYSA', 'PLEXA');
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNINGAS, WAITINGAS, SYSNAME, TYPE, ASID, WAITTIME, ENQPFLAG) VALUES
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', 'A', '', 'SYSA', 0, 1, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', 'B', 'SYSA', 0, 2, 50, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R2', 'B', '', 'SYSA', 0, 2, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R2', '', 'A', 'SYSA', 0, 1, 100, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R3', 'C', '', 'SYSA', 0, 3, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R3', '', 'B', 'SYSA', 0, 2, 500, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R4', 'A', '', 'SYSA', 0, 1, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R4', '', 'W', 'SYSA', 0, 4, 20, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R5', 'B', '', 'SYSA', 0, 2, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R5', '', 'W', 'SYSA', 0, 4, 30, 0);
