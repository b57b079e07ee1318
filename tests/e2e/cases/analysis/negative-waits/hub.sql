-- An agent's negative waits: W1 (-5) and W2 (-3) wait on A; they count as
-- 0 in A's BLOCKTIME and in the chains' order, so W1 (the first row) comes
-- first in A's chain, and C's chain (a wait of 10) comes before A's and B's.
-- BLOCKTIME is the report's MAXWAITTM of the same resource.
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES ('PLEXA:GATEWAY', 'SYSA', 'PLEXA');
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNINGAS, WAITINGAS, SYSNAME, TYPE, ASID, WAITTIME, ENQPFLAG) VALUES
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', 'A', '', 'SYSA', 0, 1, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', 'W1', 'SYSA', 0, 11, -5, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', 'W2', 'SYSA', 0, 12, -3, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R2', 'B', '', 'SYSA', 0, 2, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R2', '', 'W3', 'SYSA', 0, 13, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R3', 'C', '', 'SYSA', 0, 3, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R3', '', 'W4', 'SYSA', 0, 14, 10, 0);
