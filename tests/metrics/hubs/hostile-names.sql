-- Names no scraper would accept as they are: a structure name with a
-- double quote, a backslash and a line feed, a CF name with a byte that is
-- not UTF-8 and a control byte.  Two PlexHubs of one sysplex go through
-- the same node, so both report the same rows: their series would repeat.
INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES
  ('HUB01:HUB',           'HUB01:HUB',     '0000000000000000000000000000000000000000001', 'Y'),
  ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y'),
  ('PLEXA:SYSB:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT (AT_NODE, ORIGINNODE, STRUCTNAME, CFSYSTEM, PRBLMUSERS, TOTALUSERS) VALUES
  ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'A"B\C' || char(10) || 'D', CAST(x'43FF01E282AC' AS TEXT), 3, 6);
