/*
 * frame.h - the view frame every deliverable carries: statement slots and the
 * SQL request layer, the node directory and its row, row dumps, create and
 * terminate.
 *
 * The frame fields lie in each view's own work-area record, in an order that
 * differs between deliverables (PLEXWLMV keeps pathHdl before SQLtbl), so the
 * frame reaches them through the deliverable's FrameProfile: a constant table
 * of their offsets, the deliverable's texts and its dump tables.  Each
 * deliverable defines g_frameProfile.
 *
 * Nothing here allocates; every buffer is a field of the work area.
 */
#ifndef FRAME_FRAME_H
#define FRAME_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "frame/trace.h"
#include "hub/host_call.h"

/* ---- statement slots ---------------------------------------------------- */

enum SqlSlotState : uint32_t {
  SLOT_FREE = 0x00,
  SLOT_WAITING = 0x01, /* waits for createReq */
  SLOT_PLAN = 0x02,    /* the access plan exists */
  SLOT_REQUEST = 0x04, /* the request exists */
  SLOT_OPEN = 0x08,    /* the request is open */
  SLOT_PLACED = 0x80,  /* a statement has been placed */
  SLOT_PREPARE = 0x81
};

enum { SQL_SLOT_COUNT = 2, SQL_TEXT_SIZE = 8192, SQL_SLOT_NAME_SIZE = 24 };

struct SqlSlot {
  char name[SQL_SLOT_NAME_SIZE]; /* NUL-terminated statement name: "INODESTS", "MGLBLENQ", ... */
  int32_t expectedCols;          /* column count every fetched row must have */
  uint32_t state;                /* SqlSlotState flags */
  char *text;                    /* NUL-terminated text in the statement text area */
  HostHandle planHdl;            /* access plan */
  HostHandle reqhdl;             /* request */
  void *inputDa;                 /* GetInputSQLDA, passed to OpenRequest */
  unsigned char *outputDa;       /* GetOutputSQLDA, filled by every FetchRow */
  HostHandle cursor;             /* written by the server during CreateRequest */
  HostHandle *cursorLst;         /* cursor list handed to CreateRequest: &cursor */
  int32_t planCnt;               /* plans handed to CreateRequest: 1 (directly behind cursorLst) */
};
static_assert(offsetof(SqlSlot, expectedCols) == 24, "slot name is 24 bytes");
static_assert(offsetof(SqlSlot, planCnt) == offsetof(SqlSlot, cursorLst) + sizeof(void *),
              "planCnt directly behind cursorLst (createReq dumps both)");

/* ---- the node directory row -------------------------------------------
 * The current INODESTS row: fixed-width, blank-padded as fetched, not
 * terminated.  Every deliverable's work area holds one. */
struct InodeRow {
  char NODE[32];
  char THRUNODE[32];
};
static_assert(sizeof(InodeRow) == 32 + 32, "InodeRow: NODE, THRUNODE");

/* Columns of every node directory statement: NODE, THRUNODE. */
enum { FRAME_NODE_COLUMNS = 2 };

/* Offsets of the frame fields in a deliverable's work-area record. */
struct FrameLayout {
  int32_t workAreaSize; /* sizeof the work-area record: what create requests */
  size_t inodeRow;      /* InodeRow */
  size_t sqlTbl;        /* SqlSlot[2] */
  size_t pathHdl;       /* HostHandle */
  size_t sqlCount;      /* int32_t */
  size_t sqlPtr;        /* char * */
  size_t sqlText;       /* char[8192] */
  size_t callState;     /* int16_t: first-call flag or rowCount */
  size_t parmList;      /* HostParmList * */
  size_t parmText;      /* char[21] */
};

#define FRAME_LAYOUT_OF(WA)                                                                                     \
  FrameLayout {                                                                                                 \
    .workAreaSize = (int32_t)sizeof(WA), .inodeRow = offsetof(WA, inodeRow), .sqlTbl = offsetof(WA, SQLtbl),    \
    .pathHdl = offsetof(WA, pathHdl), .sqlCount = offsetof(WA, sqlCount), .sqlPtr = offsetof(WA, sqlPtr),       \
    .sqlText = offsetof(WA, sqlText), .callState = offsetof(WA, callState), .parmList = offsetof(WA, parmList), \
    .parmText = offsetof(WA, parmText)                                                                          \
  }

/* ---- row dumps -----------------------------------------------------------
 * One line of a row dump: a format with one conversion and the field it shows. */
enum DumpKind : int32_t {
  DUMP_CHARS,  /* character field of `width` bytes, shown up to its first NUL (%s) */
  DUMP_INT32,  /* signed 32-bit (%d) */
  DUMP_INT16,  /* signed 16-bit, widened (%d) */
  DUMP_UINT16, /* unsigned 16-bit (%d, %X, %4X) */
  DUMP_INT8    /* signed byte, sign-extended to 32 bits (%X shows FFFFFF80 for 0x80) */
};
struct DumpLine {
  const char *format;
  DumpKind kind;
  size_t offset; /* in the work area */
  int32_t width; /* bytes, for DUMP_CHARS */
};
struct DumpTable {
  const char *name; /* compared whole and case-sensitively */
  const DumpLine *lines;
  int32_t lineCount;
};

/* ---- the deliverable's texts ---------------------------------------------
 * The frame's messages, as the five top-entry views and ENQMERGE write them
 * (frameStandardTexts) or PLEXWLMV (frameWlmTexts). */
struct FrameTexts {
  const char *sampleStorageObtained; /* "Obtained Sample storage at %p of size %d." */
  const char *createPathFailed;      /* "Create Path call failed with status %d" */
  const char *dropPathStatus;        /* "Drop Path Handle(%d)" */
  const char *returnStatus;          /* "Return status(%d)" */
  const char *closeDropRequest;      /* Drop_SQL: "Close/Drop Request(%d) sqlStatus(%d)" */
  const char *closeRequest;          /* Drop_SQLii */
  const char *dropRequest;
  const char *dropPlan;
  const char *fetchTableMissing; /* "%s error %s table missing"; the status follows as an argument
                                    (PLEXWLMV's texts show it, the others ignore it) */
  const char *fetchRow;          /* "%s fetch %s row sqlStatus(%d)" */
  const char *fetchEod;          /* "%s EOD %s" */
  const char *fetchError;        /* "%s error %s sqlStatus(%d)" */
  const char *fetchColumnCount;  /* "%s unexpected column count %s: expected(%d), got(%d)" */
  const char *inodeSql;          /* "INODESTS SQL(%s)" */
  const char *nodeDumpNode;      /* "    node       = %s" */
  const char *nodeDumpThrunode;  /* "    thrunode   = %s" */
  const char *dumpRequested;     /* "Dump requested for %s row" */
  const char *dumpUnknown;       /* "Dump requested for unknown table %s" */
  bool wlmCreateReqTrace;        /* PLEXWLMV's createReq trace (before CreateRequest) */
};
extern const FrameTexts frameStandardTexts;
extern const FrameTexts frameWlmTexts;

struct FrameProfile {
  const char *unitName; /* "PLEXCFSV", ... */
  FrameLayout layout;
  int16_t initialCallState;       /* 1 ENQMERGE (first-call flag), 0 summary views (rowCount) */
  bool dropAllOnCreateReqFailure; /* ENQMERGE: createReq releases everything before failing */
  const FrameTexts *texts;
  const DumpTable *dumpTables; /* logRow's tables, in search order */
  int32_t dumpTableCount;
};
extern "C" const FrameProfile g_frameProfile;

/* ---- work-area access -----------------------------------------------------
 * The frame fields of any deliverable's work area, through its layout. */
inline char *frameField(void *workA, size_t offset) { return static_cast<char *>(workA) + offset; }
inline SqlSlot *frameSlots(void *workA) {
  return reinterpret_cast<SqlSlot *>(frameField(workA, g_frameProfile.layout.sqlTbl));
}
inline HostHandle *framePath(void *workA) {
  return reinterpret_cast<HostHandle *>(frameField(workA, g_frameProfile.layout.pathHdl));
}
inline int32_t *frameSqlCount(void *workA) {
  return reinterpret_cast<int32_t *>(frameField(workA, g_frameProfile.layout.sqlCount));
}
inline char **frameSqlPtr(void *workA) {
  return reinterpret_cast<char **>(frameField(workA, g_frameProfile.layout.sqlPtr));
}
inline char *frameSqlText(void *workA) { return frameField(workA, g_frameProfile.layout.sqlText); }
inline int16_t *frameCallState(void *workA) {
  return reinterpret_cast<int16_t *>(frameField(workA, g_frameProfile.layout.callState));
}
inline HostParmList **frameParmList(void *workA) {
  return reinterpret_cast<HostParmList **>(frameField(workA, g_frameProfile.layout.parmList));
}
inline InodeRow *frameInodeRow(void *workA) {
  return reinterpret_cast<InodeRow *>(frameField(workA, g_frameProfile.layout.inodeRow));
}

/* Copy a fixed-width field into dest[width + 1] and terminate it; returns dest. */
inline char *fieldString(char *dest, const char *field, int32_t width) {
  for (int32_t i = 0; i < width; i++) dest[i] = field[i];
  dest[width] = '\0';
  return dest;
}
/* Blank-fill a character field. */
inline void fieldBlank(char *field, int32_t width) {
  for (int32_t i = 0; i < width; i++) field[i] = ' ';
}

/* ---- statement texts (statements.cpp) ------------------------------------- */

/* Begin afresh: both slots free, sqlPtr at the start of the text area,
 * sqlCount 0. */
void frameBeginStatements(void *workA);
/* Slot sqlCount takes the name, text = sqlPtr, state 0x81 and the column
 * count every fetched row must have; the caller writes the text at sqlPtr.
 * Null when sqlCount is not a slot. */
SqlSlot *framePlaceStatement(void *workA, const char *name, int32_t expectedCols);
/* Begin afresh with an empty text and place `name` in slot 0. */
SqlSlot *framePlaceFirstStatement(void *workA, const char *name, int32_t expectedCols);
/* Advance sqlPtr past the text at it and its NUL; sqlCount + 1. */
void frameAdvanceStatement(void *workA);
/* The text of the statement being placed (at sqlPtr), and the room left
 * for it to the end of the text area, its NUL included. */
inline char *frameStatementText(void *workA) { return *frameSqlPtr(workA); }
int32_t frameTextRoom(void *workA);

/* Append src (srcLen characters at most, up to a NUL) to the NUL-terminated
 * text in dest[destSize] with every `quote` in it written twice; stops
 * where the next character would not fit (a doubled quote is never cut in
 * half).  Returns the characters appended. */
int32_t frameAppendQuoted(char *dest, int32_t destSize, const char *src, int32_t srcLen, char quote);
/* `nodeName` (NUL-terminated) as it stands between the double quotes of an
 * AT clause: every double quote doubled.  dest holds 2 * strlen + 1. */
char *frameQuoteNode(char *dest, int32_t destSize, const char *nodeName);
/* Quoted, a node field of 32 characters (cut at a NUL) holds up to this. */
enum { FRAME_QUOTED_NODE_SIZE = 2 * 32 + 1 };
/* The text of `templ` with its one %s replaced by the node field (32
 * characters, cut at a NUL) quoted for the AT clause, in dest[room];
 * returns the length written. */
int32_t frameFormatAt(char *dest, int32_t room, const char *templ, const char node[32]);
/* The same with the node already quoted (frameQuoteNode), for a caller that
 * quoted it to size dest: the node is quoted once. */
int32_t frameFormatQuotedAt(char *dest, int32_t room, const char *templ, const char *quotedNode);

/* Columns of a stored statement's select list: its commas before FROM, and
 * one.  For static_asserts that tie a statement to its column count. */
constexpr int32_t frameSelectColumns(const char *statement) {
  int32_t columns = 1;
  for (const char *p = statement; *p; p++) {
    if (p[0] == 'F' && p[1] == 'R' && p[2] == 'O' && p[3] == 'M' && p > statement && p[-1] == ' ') break;
    if (*p == ',') columns++;
  }
  return columns;
}

/* ---- the SQL request layer (request.cpp) ---------------------------------- */
int32_t createReq(void *workA);
int32_t Get_SQL(void *workA, const char *name);
int32_t Drop_SQL(void *workA);
int32_t Drop_SQLii(void *workA, int32_t slot);
/* Release every statement (Drop_SQL) and drop the path: nothing of the
 * query can reach the data server any more.  Returns DropPath's status. */
int32_t frameReleaseAll(void *workA);
void sprintx(char *dest, const void *bytes, int32_t count);

/* ---- the common fetch pattern (fetch.cpp) ----------------------------------
 * In two steps so that the caller resets its fields between them.
 * frameFetchSlot: the slot of that statement, or -1 after "%s error %s table
 * missing" (error).  frameFetchInto: FetchRow into the slot's output area;
 * 514 (detail EOD message), another failing status (error message), 8 on a
 * column-count mismatch (error message, nothing copied), else each non-null
 * column copied into its destination with the reported length, at most the
 * destination's width, and 0.  Messages are written under the fetch
 * routine's own TrcCall. */
struct FetchColumn {
  void *dest;    /* destination field */
  int32_t width; /* destination width in bytes */
};
int32_t frameFetchSlot(const TrcCall *trc, void *workA, const char *routine, const char *statement);
int32_t frameFetchInto(const TrcCall *trc, void *workA, int32_t slot, const char *routine, const char *statement,
                       const FetchColumn *cols, int32_t colCount);

/* ---- the node directory (node_directory.cpp) ------------------------------ */

/* Place the node directory statement: begin afresh, slot 0 "INODESTS" with
 * FRAME_NODE_COLUMNS columns, the text, then advance.  Returns the text as
 * placed. */
const char *framePlaceNodeStatement(void *workA, const char *text);
/* Place it, trace it under the caller's detail flag ("INODESTS SQL(%s)") and
 * prepare it; createReq's status. */
int32_t frameOpenNodeStatement(const TrcCall *trc, void *workA, const char *text);
/* The next node directory row into InodeRow. */
int32_t fetchInodeRow(void *workA);
/* A PlexHub or system name from a node name: its characters up to the
 * first ':' (or NUL), at most 8, blank-padded to 8. */
void frameNameFromNode(char name[8], const char node[32]);
/* logRow's lines for InodeRow, under the caller's entry point. */
void frameDumpInodeRow(const TrcCall *trc, void *workA);

/* ---- row dumps (logrow.cpp) ------------------------------------------------
 * logRow: "INODESTS" (the node row), else the deliverable's dump tables. */
void logRow(const char *table, void *workA);

/* ---- protocol routines (lifecycle.cpp) -------------------------------------
 * Bodies shared by all deliverables; each deliverable's own create, process
 * and terminate routines register their trace entry point and call these with
 * it.  frameFindWorkArea: GetParmList and the work area, 0 / 60 / 71 with the
 * messages. */
int32_t frameCreate(const TrcCall *trc, uint32_t objectId, HostObject *request);
int32_t frameTerminate(const TrcCall *trc, uint32_t objectId, HostObject *request);
int32_t frameFindWorkArea(const TrcCall *trc, uint32_t objectId, HostObject *request, HostParmList **list,
                          void **workA);
/* Drop the SQL path if one is held and clear pathHdl; returns DropPath's
 * status, or a non-zero status when no path was held. */
int32_t frameDropPath(void *workA);
/* GetViewStorage of `size` bytes through the parameter list's storage
 * handle: its status, the storage in *storage. */
int32_t frameViewStorage(void *workA, int32_t size, void **storage);

#endif /* FRAME_FRAME_H */
