/*
 * enqmerge.h - the enqueue merge view ENQMERGE (output table MENTRENQ).
 *
 * The view answers two kinds of query:
 *   SELECT * FROM MENTRENQ WHERE REPORT = 'YES'
 *     one summary row per contended resource of every enqplex;
 *   SELECT * FROM MENTRENQ WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'A.B'
 *                            AND ENQPLEX = 'PLEXA'
 *     one row per owner or waiter of that resource in that enqplex.
 *
 * All remote work happens in the first process call: the index predicates,
 * the enqplex configuration (node directory and every PlexHub's MXCFSYS),
 * phase I (every PlexHub's MGLBLENQ merged into summary and detail rows) and
 * phase II (each system's ENQ_RESRC/ENQ_TASKS for the resources it has not
 * yet reported).  Every call then emits one MENTRENQ row from the lists.
 *
 * This is the view's one private header: the records, the work area and the
 * routines, grouped by the file that defines them.  The deliverable unit
 * (deliverables/enqmerge.cpp) includes it for the frame layout and the
 * protocol routines.
 */
#ifndef ENQMERGE_ENQMERGE_H
#define ENQMERGE_ENQMERGE_H

#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>

#include "frame/addr.h"
#include "frame/frame.h"

/* ---- limits and constants ----------------------------------------------- */
enum {
  maxENQP = 8,           /* enqplexes in Enqplxs */
  maxPHs = 8,            /* PlexHubs per enqplex */
  maxSys = 64,           /* systems per enqplex */
  maxOutRows = 10000,    /* SORow + DORow records per query */
  loopLimit = 4000,      /* stepping calls before the loop control stops the view */
  whereClauseRoom = 584, /* longest clause (583) and its terminator */
  mglblenqBudget = 4093, /* lenrem of the MGLBLENQ statement */
  dqBudget = 4096,       /* phase II statement budget */
  dqPrefixLen = 330,     /* phase II prefix with a 32-character through-node */
  dqCloseLen = 46        /* phase II closing text */
};

/* Columns of each statement: its select list, its slot's expected count and
 * its fetch list (each static_assert'ed against the other two). */
enum { MXCFSYS_COLUMNS = 7, MGLBLENQ_COLUMNS = 15, ENQSTUFF_COLUMNS = 10 };

enum : uint8_t {
  ENQP_MIM = 0x80,          /* EnqpFlags: the enqplex is MIM managed */
  SYS_THRU_KNOWN = 0x80,    /* SysFlags: the system's through-node is known */
  SOR_NO_TRUE_OWNER = 0x40, /* SORFlag: no true owner merged yet */
  SOR_EXCL_OWNER = 0x20,    /* SORFlag: an exclusive true owner has been seen */
  DOR_TRUE_OWNER = 0x80,    /* trueowner: owner whose enqpflag lacks 0x80 */
  DOR_WAITER = 0x40,        /* trueowner: waiter (owningas blank) */
  ENQPFLAG_NOT_TRUE = 0x80  /* enqpflag: the owner is not a true owner */
};

/* ---- records ------------------------------------------------------------- */

/* The current MXCFSYS row; blanks and zeros before every fetch. */
struct PxsmRow {
  char sysname[8];     /* SYS_NAME */
  int32_t monintvl;    /* MON_INTVL */
  int32_t oprintvl;    /* OPR_INTVL */
  char status[16];     /* STATUS */
  char mvsvers[16];    /* MVSVERS */
  char originnode[32]; /* ORIGINNODE */
  char enqplex[32];    /* ENQPLEX: enqplex name [ '.' MIM job name ] */
};

/* The current MGLBLENQ or phase II (ENQSTUFF) row. */
struct EnqInRow {
  char majorname[8];
  char minorname[255];
  int32_t owntaskct;
  int32_t waittaskct;
  int32_t maxwaittm;
  char owningas[8]; /* blank first character: a waiter's row */
  char waitingas[8];
  char sysname[8];
  int8_t swapped;
  int8_t type; /* 0: exclusive */
  uint16_t asid;
  int32_t waittime;
  char report[3];
  char originnode[32];
  int8_t enqpflag; /* 0x80: not a true owner */
  char plxname[8]; /* the work area's plxName at fetch time */
};

struct DORow;

/* Summary output row: one per resource (majorname, minorname) of an enqplex.
 * Invariant: DOR1st is null only between creation and the first detail row. */
struct SORow {
  uint8_t SysRMask[8]; /* system i: bit 0x80 >> (i % 8) of byte i / 8 */
  uint8_t SORFlag;     /* SOR_NO_TRUE_OWNER, SOR_EXCL_OWNER */
  DORow *DOR1st;
  SORow *SORNxt;
  char majorname[8];
  char minorname[255];
  int32_t owntaskct;
  int32_t waittaskct;
  int32_t maxwaittm;
};

/* Detail output row: one per distinct (owningas, waitingas, sysname,
 * plxname, asid) of a resource. */
struct DORow {
  DORow *DORNxt;
  char owningas[8];
  char waitingas[8];
  char sysname[8];
  char plxname[8];
  int8_t swapped;
  int8_t type;
  uint16_t asid;
  int32_t waittime;
  char originnode[32];
  uint8_t trueowner; /* DOR_TRUE_OWNER, DOR_WAITER or 0 */
  int8_t enqpflag;
};

/* The MENTRENQ output row handed to the data server: 360 bytes. */
struct MentrenqRow {
  char majorname[8];
  char minorname[255];
  uint8_t reserved; /* never written: stays 0 from the zeroed work area */
  int32_t owntaskct;
  int32_t waittaskct;
  int32_t maxwaittm;
  char owningas[8];
  char waitingas[8];
  char sysname[8];
  int8_t swapped;
  int8_t type;
  uint16_t asid;
  int32_t waittime;
  char report[3];
  char originnode[32];
  char plxname[8];
  char enqplex[8];
  uint8_t trueowner;
};
static_assert(sizeof(MentrenqRow) == 8 + 255 + 1 + 4 + 4 + 4 + 8 + 8 + 8 + 1 + 1 + 2 + 4 + 3 + 32 + 8 + 8 + 1,
              "MENTRENQ row: 360 bytes");
static_assert(sizeof(MentrenqRow) == 360, "MENTRENQ row: 360 bytes");
static_assert(offsetof(MentrenqRow, majorname) == 0);
static_assert(offsetof(MentrenqRow, minorname) == 8);
static_assert(offsetof(MentrenqRow, reserved) == 263);
static_assert(offsetof(MentrenqRow, owntaskct) == 264);
static_assert(offsetof(MentrenqRow, waittaskct) == 268);
static_assert(offsetof(MentrenqRow, maxwaittm) == 272);
static_assert(offsetof(MentrenqRow, owningas) == 276);
static_assert(offsetof(MentrenqRow, waitingas) == 284);
static_assert(offsetof(MentrenqRow, sysname) == 292);
static_assert(offsetof(MentrenqRow, swapped) == 300);
static_assert(offsetof(MentrenqRow, type) == 301);
static_assert(offsetof(MentrenqRow, asid) == 302);
static_assert(offsetof(MentrenqRow, waittime) == 304);
static_assert(offsetof(MentrenqRow, report) == 308);
static_assert(offsetof(MentrenqRow, originnode) == 311);
static_assert(offsetof(MentrenqRow, plxname) == 343);
static_assert(offsetof(MentrenqRow, enqplex) == 351);
static_assert(offsetof(MentrenqRow, trueowner) == 359);

/* One enqplex.  Entries, PlexHubs and systems are taken in index order and
 * never released, so those in use are the first numEnqplexes / numPHs /
 * numSys.  A system's index is its bit in every SysRMask of the entry. */
struct Enqplx {
  char EnqpName[8];  /* blank first character: unused entry */
  uint8_t EnqpFlags; /* ENQP_MIM, decided by the first system */
  int32_t numPHs;
  int32_t numSys;
  char PHNames[maxPHs][8]; /* node name up to ':' */
  char PHNodes[maxPHs][32];
  char PHThruNodes[maxPHs][32];
  uint8_t SysFlags[maxSys]; /* SYS_THRU_KNOWN */
  char SysNames[maxSys][8];
  char SysPlexHubs[maxSys][8];
  char SysEnqplexText[maxSys][32];
  char SysEnqplexes[maxSys][8];
  char MIMJbNm[maxSys][8];
  char SysThruNodes[maxSys][32]; /* 32 '?' until the node directory supplies it */
  SORow *SOR1st;
};

/* ---- the work area ------------------------------------------------------
 * Owned by the data server from create to terminate; zeroed by create.  The
 * fields stand in the order the frame and the row dumps rely on; the
 * banners say how long what they hold lasts:
 *   per query  set by the first process call and only read after it;
 *   per call   stored again by every process call;
 *   per phase  rewritten while configuration, phase I and phase II run;
 *   stepping   the stage after the first call's remote work. */
struct EnqWorkArea {
  char eyeCatcher[8]; /* "strWorkA" */

  /* ---- per phase: the row being read ---- */
  InodeRow inodeRow; /* the node directory row (configuration) */
  PxsmRow pxsmRow;   /* the MXCFSYS row (configuration) */
  EnqInRow enqInRow; /* the MGLBLENQ row (phase I) or task row (phase II) */

  /* ---- stepping: the row handed to EmitRow ---- */
  MentrenqRow mentrenq;

  /* ---- the frame's: statement slots, path and text (per phase) ---- */
  SqlSlot SQLtbl[SQL_SLOT_COUNT];
  HostHandle pathHdl; /* SQL path to "SRVR01": from create to terminate */
  int32_t sqlCount;
  char *sqlPtr;
  char sqlText[SQL_TEXT_SIZE];
  int16_t callState; /* first-call flag: 1 from create, cleared by the first process call */

  /* ---- per call ---- */
  HostParmList *parmList;  /* stored by create and again by every process call */
  uint32_t procHandle;     /* object identifier of the latest process call */
  HostObject *procRequest; /* request object of the latest process call */
  char parmText[21];       /* the frame's: the parameter list's name */

  /* ---- per phase ---- */
  char plxName[8]; /* PlexHub whose data is being read */

  /* ---- per query: the collection ---- */
  int32_t outRowsUsed; /* SORow + DORow records requested */

  /* ---- stepping ---- */
  int32_t rowsReturned; /* MENTRENQ rows set up */

  /* ---- per phase: the phase II statement ---- */
  int32_t dqRoom;  /* dqBudget - dqNext */
  int32_t dqStart; /* offset of the first predicate */
  int32_t dqNext;  /* where the next predicate goes */
  int32_t dqEnd;   /* just after the last predicate */

  /* ---- per query: the index predicates' clause and the enqplex table ---- */
  char WhereClause[whereClauseRoom];
  Enqplx Enqplxs[maxENQP];

  /* ---- per phase ---- */
  int32_t curEnqpI; /* entry being collected */

  /* ---- per query ---- */
  int32_t numEnqplexes; /* entries in use */
  char idxMajor[9];     /* " " when absent */
  char idxMinor[256];   /* " " when absent */
  char idxEnqplex[9];   /* 8 blank-padded characters and a terminator */
  char idxReport;       /* 'Y' or ' ' */

  /* ---- stepping: the cursors ---- */
  SORow *NASOR;      /* current summary row */
  DORow *NADOR;      /* current detail row */
  int32_t NAEnqpI;   /* entry being returned */
  int32_t loopCount; /* stepping calls so far */
};

/* The frame relies on the order of its fields; the host on the row. */
static_assert(offsetof(EnqWorkArea, eyeCatcher) == 0, "eye-catcher first");
static_assert(offsetof(EnqWorkArea, inodeRow) == 8, "node directory row behind the eye-catcher");
static_assert(offsetof(EnqWorkArea, pxsmRow) > offsetof(EnqWorkArea, inodeRow));
static_assert(offsetof(EnqWorkArea, enqInRow) > offsetof(EnqWorkArea, pxsmRow));
static_assert(offsetof(EnqWorkArea, mentrenq) > offsetof(EnqWorkArea, enqInRow));
static_assert(offsetof(EnqWorkArea, SQLtbl) > offsetof(EnqWorkArea, mentrenq));
static_assert(offsetof(EnqWorkArea, pathHdl) > offsetof(EnqWorkArea, SQLtbl));
static_assert(offsetof(EnqWorkArea, sqlCount) > offsetof(EnqWorkArea, pathHdl));
static_assert(offsetof(EnqWorkArea, sqlPtr) > offsetof(EnqWorkArea, sqlCount));
static_assert(offsetof(EnqWorkArea, sqlText) > offsetof(EnqWorkArea, sqlPtr));
static_assert(offsetof(EnqWorkArea, callState) == offsetof(EnqWorkArea, sqlText) + SQL_TEXT_SIZE);
static_assert(offsetof(EnqWorkArea, parmList) > offsetof(EnqWorkArea, callState));
static_assert(offsetof(EnqWorkArea, procHandle) > offsetof(EnqWorkArea, parmList));
static_assert(offsetof(EnqWorkArea, procRequest) > offsetof(EnqWorkArea, procHandle));
static_assert(offsetof(EnqWorkArea, parmText) > offsetof(EnqWorkArea, procRequest));
static_assert(offsetof(EnqWorkArea, plxName) == offsetof(EnqWorkArea, parmText) + 21);
static_assert(offsetof(EnqWorkArea, WhereClause) > offsetof(EnqWorkArea, dqEnd));
static_assert(offsetof(EnqWorkArea, Enqplxs) > offsetof(EnqWorkArea, WhereClause));
static_assert(offsetof(EnqWorkArea, loopCount) > offsetof(EnqWorkArea, NAEnqpI));
static_assert(sizeof(EnqWorkArea) <= INT32_MAX, "create requests the size as a 32-bit count");

inline EnqWorkArea *enqWork(void *workA) { return static_cast<EnqWorkArea *>(workA); }

/* ---- protocol routines (driver.cpp) -------------------------------------- */
extern "C" int32_t HUB_CALL enqmlcss(uint32_t objectId, HostObject *request);
extern "C" int32_t HUB_CALL enqmlcpr(uint32_t objectId, HostObject *request);
extern "C" int32_t HUB_CALL enqmlcts(uint32_t objectId, HostObject *request);

/* ---- data model (model.cpp) ---------------------------------------------- */
void InitEnqplxsI(int32_t i, EnqWorkArea *workA);
/* EnqInRow before a fetch: character fields blank, numbers 0. */
void resetEnqInRow(EnqInRow *r);
/* Is bit i of an 8-byte system mask set / set it. */
inline bool sysMaskTest(const uint8_t mask[8], int32_t i) { return (mask[i / 8] & (0x80 >> (i % 8))) != 0; }
inline void sysMaskSet(uint8_t mask[8], int32_t i) { mask[i / 8] = (uint8_t)(mask[i / 8] | (0x80 >> (i % 8))); }

/* ---- configuration discovery (config.cpp) -------------------------------- */
int32_t FigConfig(EnqWorkArea *workA);
int32_t fetchPxsmRow(EnqWorkArea *workA);
int32_t DoMxcfsysRow(EnqWorkArea *workA);

/* ---- index predicates (indices.cpp) -------------------------------------- */
int32_t setupIndices(EnqWorkArea *workA);

/* ---- phase I and the merge (merge.cpp) ----------------------------------- */
int32_t setupMglblenqSQL(EnqWorkArea *workA, int32_t e, int32_t j);
int32_t fetchMglblenq(EnqWorkArea *workA);
int32_t ProcessInput(EnqWorkArea *workA);
SORow *newSORow(EnqWorkArea *workA);
DORow *newDORow(EnqWorkArea *workA);
void updateSORow(SORow *sor, EnqWorkArea *workA);

/* ---- phase II (phase2.cpp) -----------------------------------------------
 * DQSQLI begins a system's statement (its prefix), DQSQLW writes one
 * resource's predicate into it (or, without one, finishes it), DQSQLX
 * executes it and merges the rows. */
int32_t DQSQLI(EnqWorkArea *workA, int32_t e, int32_t l);
int32_t DQSQLW(EnqWorkArea *workA, int32_t e, int32_t l, const SORow *sor);
int32_t DQSQLX(EnqWorkArea *workA);
int32_t fetchEnqStuff(EnqWorkArea *workA);

/* ---- emission (emit.cpp) ------------------------------------------------- */
void SORstep(EnqWorkArea *workA);
int32_t setupMentrenq(EnqWorkArea *workA);

/* ---- dumps (dumps.cpp) --------------------------------------------------- */
void logEnqplxs(EnqWorkArea *workA, int32_t i);
inline void logEnqplxsAll(EnqWorkArea *workA) {
  for (int32_t i = 0; i < maxENQP; i++) logEnqplxs(workA, i);
}
void logRowPxsmRow(EnqWorkArea *workA);
void logSOR(const SORow *sor, EnqWorkArea *workA);
void logDOR(const DORow *dor, EnqWorkArea *workA);
void logRowMENTRENQ(EnqWorkArea *workA);
/* logRow's tables: "MGLBLENQ", "ENQSTUFF" (the frame dumps INODESTS). */
enum { ENQ_DUMP_TABLES = 2 };
extern const DumpTable enqDumpTables[ENQ_DUMP_TABLES];

#endif /* ENQMERGE_ENQMERGE_H */
