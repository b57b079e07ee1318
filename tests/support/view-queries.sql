-- Every view table asked as a user asks it, one statement a line: the six
-- summary tables, the merge view's report, each reported resource's detail
-- rows, the analysis tables.  Read by the C++ tests (view_queries.h) and the
-- Python ones alike; lines starting with "--" are comments.
SELECT * FROM MPLXCF
SELECT * FROM MPLXGRS
SELECT * FROM MPLXENQ
SELECT * FROM MPLXDAS
SELECT * FROM MPLXXCF
SELECT * FROM MPLXWLM
SELECT * FROM MENTRENQ WHERE REPORT = 'YES'
SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'
SELECT * FROM ENQWAITERS
SELECT * FROM ENQBLOCKERS
SELECT * FROM ENQCHAINS
