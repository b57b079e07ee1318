-- 65,536 online PlexHubs, one more than a 16-bit row count holds; no agent
-- rows, so every PlexHub yields its reset row.
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 65535)
INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE)
SELECT printf('P%05d:SYSA:PLEXVIEW', i), printf('P%05d:GATEWAY', i), '1000000000000000000000000000000000000000000', 'Y'
  FROM n;
