/*
 * plexviews.h - the sysplex summary views: one row per online PlexHub with
 * the top entry of one agent table, e.g.
 *
 *     SELECT * FROM MPLXCF      -- per PlexHub, the MCFSTRCT row with most PRBLMUSERS
 *
 * Five top-entry views (PLEXCFSV, PLEXGRSV, PLEXENQV, PLEXDASV, PLEXXCFV)
 * and the workload view PLEXWLMV are one process routine and one fetch
 * routine, driven by a constant description per view (PlexView).
 *
 * Record layouts: the output rows are packed byte layouts the data server's
 * catalog binds; the work areas keep the frame fields in the frame's order
 * (PLEXWLMV: output row first, pathHdl before SQLtbl).
 */
#ifndef PLEXVIEWS_PLEXVIEWS_H
#define PLEXVIEWS_PLEXVIEWS_H

#include <stddef.h>
#include <stdint.h>

#include "frame/frame.h"

/* ---- rows ------------------------------------------------------------------ */

/* Source rows, in the order of their statement's select list. */
struct McfstrctRow {
  char ORIGINNODE[32];
  char STRUCTNAME[16];
  char CFSYSTEM[8];
  int32_t PRBLMUSERS;
  int32_t TOTALUSERS;
};
struct VgrsTableRow {
  char ORIGINNODE[32];
  char GRSMVSNAME[8];
  int32_t GRSACRSPTM;
  int32_t GRSEXRSPTM;
  int32_t GRSRESMIL;
};
struct MglblenqRow {
  char ORIGINNODE[32];
  int32_t MAXWAITTM;
  char MAJORNAME[8];
  char MINORNAME[255];
  int32_t WAITTASKCT;
};
struct MdasdSysRow {
  char ORIGINNODE[32];
  char GROUPNAME[30];
  int32_t HICONTNDX;
  char HICONDXVOL[6];
  int32_t AVGCONTNDX;
};
struct XcfGroupRow {
  char ORIGINNODE[32];
  char GRP_NAME[8];
  int32_t MEMBERCT;
  int32_t PROBCT;
};
struct MsrvclsRow {
  char ORIGINNODE[32];
  char CLSNAME[8];
  int32_t PERHINDX;
  int32_t PERHACT;
  char PERGOAL[30];
  int16_t PERGIMP;
  int8_t PERGLTYP;
  int8_t PERUNIT;
};

/* Output rows: packed, every field at the offset the catalog binds.
 * Integers are native little-endian; reserved bytes are never written. */
#pragma pack(push, 1)
struct MplxcfRow {
  char plxname[8];
  char originnode[32];
  char structname[16];
  char cfsystem[8];
  int32_t prblmusers;
  int32_t totalusers;
  char thrunode[32];
};
struct MplxgrsRow {
  char plxname[8];
  char originnode[32];
  char grsmvsname[8];
  int32_t grsacrsptm;
  int32_t grsexrsptm;
  int32_t grsresmil;
  char thrunode[32];
};
struct MplxenqRow {
  char plxname[8];
  char originnode[32];
  int32_t maxwaittm;
  char majorname[8];
  char minorname[255];
  char reserved1[1];
  int32_t waittaskct;
  char thrunode[32];
};
struct MplxdasRow {
  char plxname[8];
  char originnode[32];
  char groupname[30];
  char reserved1[2];
  int32_t hicontndx;
  char hicondxvol[6];
  char reserved2[2];
  int32_t avgcontndx;
  char thrunode[32];
};
struct MplxxcfRow {
  char plxname[8];
  char originnode[32];
  char grp_name[8];
  int32_t memberct;
  int32_t probct;
  char thrunode[32];
};
struct MplxwlmRow {
  char plxname[8];
  char originnode[32];
  char clsname[8];
  int32_t perhindx;
  int32_t perhact;
  char pergoal[30];
  int16_t pergimp;
  int8_t pergltyp;
  int8_t perunit;
  char thrunode[32];
};
#pragma pack(pop)

static_assert(sizeof(MplxcfRow) == 8 + 32 + 16 + 8 + 4 + 4 + 32 && sizeof(MplxcfRow) == 104, "MPLXCF is 104 bytes");
static_assert(offsetof(MplxcfRow, originnode) == 8 && offsetof(MplxcfRow, structname) == 40 &&
                  offsetof(MplxcfRow, cfsystem) == 56 && offsetof(MplxcfRow, prblmusers) == 64 &&
                  offsetof(MplxcfRow, totalusers) == 68 && offsetof(MplxcfRow, thrunode) == 72,
              "MPLXCF offsets");
static_assert(sizeof(MplxgrsRow) == 8 + 32 + 8 + 4 + 4 + 4 + 32 && sizeof(MplxgrsRow) == 92, "MPLXGRS is 92 bytes");
static_assert(offsetof(MplxgrsRow, originnode) == 8 && offsetof(MplxgrsRow, grsmvsname) == 40 &&
                  offsetof(MplxgrsRow, grsacrsptm) == 48 && offsetof(MplxgrsRow, grsexrsptm) == 52 &&
                  offsetof(MplxgrsRow, grsresmil) == 56 && offsetof(MplxgrsRow, thrunode) == 60,
              "MPLXGRS offsets");
static_assert(sizeof(MplxenqRow) == 8 + 32 + 4 + 8 + 255 + 1 + 4 + 32 && sizeof(MplxenqRow) == 344,
              "MPLXENQ is 344 bytes");
static_assert(offsetof(MplxenqRow, originnode) == 8 && offsetof(MplxenqRow, maxwaittm) == 40 &&
                  offsetof(MplxenqRow, majorname) == 44 && offsetof(MplxenqRow, minorname) == 52 &&
                  offsetof(MplxenqRow, reserved1) == 307 && offsetof(MplxenqRow, waittaskct) == 308 &&
                  offsetof(MplxenqRow, thrunode) == 312,
              "MPLXENQ offsets");
static_assert(sizeof(MplxdasRow) == 8 + 32 + 30 + 2 + 4 + 6 + 2 + 4 + 32 && sizeof(MplxdasRow) == 120,
              "MPLXDAS is 120 bytes");
static_assert(offsetof(MplxdasRow, originnode) == 8 && offsetof(MplxdasRow, groupname) == 40 &&
                  offsetof(MplxdasRow, reserved1) == 70 && offsetof(MplxdasRow, hicontndx) == 72 &&
                  offsetof(MplxdasRow, hicondxvol) == 76 && offsetof(MplxdasRow, reserved2) == 82 &&
                  offsetof(MplxdasRow, avgcontndx) == 84 && offsetof(MplxdasRow, thrunode) == 88,
              "MPLXDAS offsets");
static_assert(sizeof(MplxxcfRow) == 8 + 32 + 8 + 4 + 4 + 32 && sizeof(MplxxcfRow) == 88, "MPLXXCF is 88 bytes");
static_assert(offsetof(MplxxcfRow, originnode) == 8 && offsetof(MplxxcfRow, grp_name) == 40 &&
                  offsetof(MplxxcfRow, memberct) == 48 && offsetof(MplxxcfRow, probct) == 52 &&
                  offsetof(MplxxcfRow, thrunode) == 56,
              "MPLXXCF offsets");
static_assert(sizeof(MplxwlmRow) == 8 + 32 + 8 + 4 + 4 + 30 + 2 + 1 + 1 + 32 && sizeof(MplxwlmRow) == 122,
              "MPLXWLM is 122 bytes, no gaps");
static_assert(offsetof(MplxwlmRow, originnode) == 8 && offsetof(MplxwlmRow, clsname) == 40 &&
                  offsetof(MplxwlmRow, perhindx) == 48 && offsetof(MplxwlmRow, perhact) == 52 &&
                  offsetof(MplxwlmRow, pergoal) == 56 && offsetof(MplxwlmRow, pergimp) == 86 &&
                  offsetof(MplxwlmRow, pergltyp) == 88 && offsetof(MplxwlmRow, perunit) == 89 &&
                  offsetof(MplxwlmRow, thrunode) == 90,
              "MPLXWLM offsets");

/* ---- work areas -------------------------------------------------------------
 * One per query, owned by the data server, all zero after create.  The
 * frame reaches its fields through FRAME_LAYOUT_OF. */

#define PLEX_FRAME_TAIL_                                                       \
  int32_t sqlCount;            /* slot index of the next statement placed */   \
  char *sqlPtr;                /* next free byte of sqlText */                 \
  char sqlText[SQL_TEXT_SIZE]; /* node statement, then the source statement */ \
  int16_t callState;           /* rowCount: rows emitted in this pass */       \
  uint8_t passHasRows;         /* a row has been emitted in this pass */       \
  HostParmList *parmList;      /* stored by create */                          \
  char parmText[21];           /* the parameter list's name, NUL-terminated */

template <typename Source, typename Output>
struct TopEntryWorkArea {
  char eyeCatcher[8];             /* "strWorkA" */
  InodeRow inodeRow;              /* current PlexHub */
  Source source;                  /* top entry of the source table, or reset values */
  Output output;                  /* the row handed to EmitRow */
  SqlSlot SQLtbl[SQL_SLOT_COUNT]; /* 0 INODESTS, 1 the source statement */
  HostHandle pathHdl;             /* SQL path to SRVR01 */
  PLEX_FRAME_TAIL_
};

struct WlmWorkArea {
  char eyeCatcher[8];             /* "strWorkA" */
  MplxwlmRow output;              /* the row handed to EmitRow */
  InodeRow inodeRow;              /* current PlexHub */
  MsrvclsRow source;              /* top period-1 service class, or reset values */
  HostHandle pathHdl;             /* SQL path to SRVR01: before SQLtbl in this view */
  SqlSlot SQLtbl[SQL_SLOT_COUNT]; /* 0 INODESTS, 1 MSRVCLS */
  PLEX_FRAME_TAIL_
};

typedef TopEntryWorkArea<McfstrctRow, MplxcfRow> CfWorkArea;
typedef TopEntryWorkArea<VgrsTableRow, MplxgrsRow> GrsWorkArea;
/* PLEXENQV's; the merge view's work area (enqmerge/) is EnqWorkArea. */
typedef TopEntryWorkArea<MglblenqRow, MplxenqRow> PlexEnqWorkArea;
typedef TopEntryWorkArea<MdasdSysRow, MplxdasRow> DasWorkArea;
typedef TopEntryWorkArea<XcfGroupRow, MplxxcfRow> XcfWorkArea;

#define PLEX_ASSERT_TAIL_ORDER_(WA)                                                                              \
  static_assert(offsetof(WA, eyeCatcher) == 0, #WA ": eye-catcher first");                                       \
  static_assert(offsetof(WA, sqlCount) < offsetof(WA, sqlPtr) && offsetof(WA, sqlPtr) < offsetof(WA, sqlText) && \
                    offsetof(WA, sqlText) < offsetof(WA, callState) &&                                           \
                    offsetof(WA, passHasRows) == offsetof(WA, callState) + sizeof(int16_t) &&                    \
                    offsetof(WA, passHasRows) < offsetof(WA, parmList) &&                                        \
                    offsetof(WA, parmList) < offsetof(WA, parmText),                                             \
                #WA ": frame fields in order");                                                                  \
  static_assert(offsetof(WA, parmList) == (offsetof(WA, passHasRows) + alignof(HostParmList *)) /                \
                                              alignof(HostParmList *) * alignof(HostParmList *),                 \
                #WA ": passHasRows lies in the padding after callState")
#define PLEX_ASSERT_TOP_ENTRY_ORDER_(WA)                                                                            \
  PLEX_ASSERT_TAIL_ORDER_(WA);                                                                                      \
  static_assert(offsetof(WA, inodeRow) == 8 && offsetof(WA, inodeRow) < offsetof(WA, source) &&                     \
                    offsetof(WA, source) < offsetof(WA, output) && offsetof(WA, output) < offsetof(WA, SQLtbl) &&   \
                    offsetof(WA, SQLtbl) < offsetof(WA, pathHdl) && offsetof(WA, pathHdl) < offsetof(WA, sqlCount), \
                #WA ": InodeRow, source, output, SQLtbl, pathHdl")
PLEX_ASSERT_TOP_ENTRY_ORDER_(CfWorkArea);
PLEX_ASSERT_TOP_ENTRY_ORDER_(GrsWorkArea);
PLEX_ASSERT_TOP_ENTRY_ORDER_(PlexEnqWorkArea);
PLEX_ASSERT_TOP_ENTRY_ORDER_(DasWorkArea);
PLEX_ASSERT_TOP_ENTRY_ORDER_(XcfWorkArea);
PLEX_ASSERT_TAIL_ORDER_(WlmWorkArea);
static_assert(offsetof(WlmWorkArea, output) == 8 && offsetof(WlmWorkArea, output) < offsetof(WlmWorkArea, inodeRow) &&
                  offsetof(WlmWorkArea, inodeRow) < offsetof(WlmWorkArea, source) &&
                  offsetof(WlmWorkArea, source) < offsetof(WlmWorkArea, pathHdl) &&
                  offsetof(WlmWorkArea, pathHdl) < offsetof(WlmWorkArea, SQLtbl) &&
                  offsetof(WlmWorkArea, SQLtbl) < offsetof(WlmWorkArea, sqlCount),
              "WlmWorkArea: output, InodeRow, source, pathHdl, SQLtbl");

/* The pass flag beside the frame's callState: rowCount is 16 bits and wraps,
 * so a new pass is told by this flag, not by rowCount == 0. */
inline uint8_t *plexPassHasRows(void *workA) {
  return reinterpret_cast<uint8_t *>(frameField(workA, g_frameProfile.layout.callState + sizeof(int16_t)));
}

/* ---- descriptions -------------------------------------------------------- */

enum PlexFieldKind : int32_t {
  PLEX_CHARS, /* blank-reset character field */
  PLEX_NUMBER /* zero-reset integer of `width` bytes */
};

/* One source field, in select-list order; the first is ORIGINNODE, which
 * is reset from NODE.  Its output field of the same name lies at outOffset
 * in the output row. */
struct PlexField {
  size_t srcOffset; /* in the work area */
  int32_t width;
  PlexFieldKind kind;
  size_t outOffset; /* in the output row */
};

enum { PLEX_MAX_FIELDS = 8 };

enum PlexViewIndex { PLEX_CF, PLEX_GRS, PLEX_ENQ, PLEX_DAS, PLEX_XCF, PLEX_WLM, PLEX_VIEW_COUNT };

/* Process routine messages: one set for the five top-entry views, one for
 * PLEXWLMV. */
struct PlexMessages {
  const char *createReqFailure; /* "createReq failure(%d)" */
  const char *inodeFailed;      /* "fetchInodeRow failed status %d" */
  const char *emit;             /* "emit output buffer for sysplex(%s)" */
  const char *dropFailed;       /* "Drop_SQLii failed status %d" */
};

struct PlexView {
  PlexViewIndex index;         /* selects the fetch routine's entry point */
  const char *nodeStatement;   /* INODESTS statement of the view */
  const char *sourceName;      /* slot name and dump table name: "MCFSTRCT" */
  const char *sourceStatement; /* with one %s for the quoted through-node */
  const char *outputName;      /* dump table name of the output row: "MPLXCF" */
  const char *fetchName;       /* "fetchMcfstrct" */
  size_t outOffset;            /* output row in the work area */
  size_t outThrunode;          /* thrunode in the output row */
  const PlexField *fields;     /* the source statement's columns, in select-list order */
  int32_t fieldCount;          /* and so its expected column count */
  const char *msgSourceSql;    /* "MCFSTRCT SQL(%s)" */
  const char *msgFetchFailed;  /* "fetchMcfstrct failed status %d" */
  const PlexMessages *messages;
};

extern const PlexView plexViewCf, plexViewGrs, plexViewEnq, plexViewDas, plexViewXcf, plexViewWlm;

/* Dump tables of each deliverable, in logRow's search order (the frame
 * dumps INODESTS itself): the source row and the output row. */
enum { PLEX_DUMP_TABLES = 2 };
extern const DumpTable plexCfDumpTables[PLEX_DUMP_TABLES];
extern const DumpTable plexGrsDumpTables[PLEX_DUMP_TABLES];
extern const DumpTable plexEnqDumpTables[PLEX_DUMP_TABLES];
extern const DumpTable plexDasDumpTables[PLEX_DUMP_TABLES];
extern const DumpTable plexXcfDumpTables[PLEX_DUMP_TABLES];
extern const DumpTable plexWlmDumpTables[PLEX_DUMP_TABLES];

/* ---- routines ------------------------------------------------------------ */

/* The process routine's body: one row per call (0), 62 at the end of the
 * node list after EmitRow with no row, 60/71 without a parameter list or
 * work area, 64 when the node list fails (statements and path released).
 * Messages go out under the caller's protocol entry point. */
int32_t plexProcess(const TrcCall *trc, const PlexView *view, uint32_t objectId, HostObject *request);

/* The fetch routine: the first source row, or the reset values when the
 * statement returned none (0); 514 without its slot; 8 on a column-count
 * mismatch; else FetchRow's status.  Traced under the view's fetch name. */
int32_t plexFetchSource(void *workA, const PlexView *view);

#endif /* PLEXVIEWS_PLEXVIEWS_H */
