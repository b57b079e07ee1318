-- Tasks without job names (only a waiter can have none: a row without an
-- owning job name is a waiter's) are told apart by system and asid: three
-- blank waiters of R1, two on SYSA and one on SYSB with the same asid.
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES
  ('PLEXA:GATEWAY', 'SYSA', 'PLEXA'), ('PLEXA:GATEWAY', 'SYSB', 'PLEXA'), ('PLEXA:GATEWAY', 'SYSC', 'PLEXA');
INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNINGAS, WAITINGAS, SYSNAME, TYPE, ASID, WAITTIME, ENQPFLAG) VALUES
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', 'JOBP', '', 'SYSA', 0, 9, 0, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', '', 'SYSA', 0, 10, 70, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', '', 'SYSA', 0, 11, 20, 0),
  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.R1', '', '', 'SYSB', 0, 10, 40, 0);
