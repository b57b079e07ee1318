/*
 * descriptions.cpp - the constant descriptions of the six summary views:
 * statements (stored byte for byte, runs of blanks included), source fields
 * with their output offsets, names, messages and row-dump tables.
 */
#include "plexviews/plexviews.h"

/* ---- statements ------------------------------------------------------------ */
static constexpr char plexTopEntryNodeStatement[] =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      "
    "Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '10000000*'       AND INODESTS.Q9ONLINE = "
    "'Y';             ";
// Asks for the same columns, table and predicates as the top-entry node statement and differs only
// in its runs of blanks. The two stay separate constants because each has its own exact length,
// checked below.
static constexpr char plexWlmNodeStatement[] =
    "SELECT   INODESTS.NODE,                     INODESTS.THRUNODE         FROM     Q9SRV.INODESTS            WHERE "
    "INODESTS.AFFINITIES LIKE '10000000*'      AND INODESTS.Q9ONLINE = 'Y'; ";
// plexPlaceSource fills the one %s with the current PlexHub's THRUNODE, and the escaped quotes
// around it are part of the SQL. Only one row is ever fetched, so ORDER BY ... DESC is what makes
// that row the structure with the most PRBLMUSERS. There is no second sort key, so the statement
// does not settle which of several tied rows comes first.
static constexpr char plexCfStatement[] =
    "SELECT    MCFSTRCT.ORIGINNODE ,               MCFSTRCT.STRUCTNAME ,               MCFSTRCT.CFSYSTEM   ,           "
    "    MCFSTRCT.PRBLMUSERS ,               MCFSTRCT.TOTALUSERS       FROM      RZ4.MCFSTRCT              AT        "
    "(\"%s\")                  ORDER BY  MCFSTRCT.PRBLMUSERS DESC; ";
// GRSACRSPTM alone picks the row. GRSEXRSPTM and GRSRESMIL are that same row's values, not maxima
// of their own, so another system at the PlexHub may have higher ones.
static constexpr char plexGrsStatement[] =
    "SELECT    VGRS_TABLE.ORIGINNODE ,               VGRS_TABLE.GRSMVSNAME ,               VGRS_TABLE.GRSACRSPTM ,     "
    "          VGRS_TABLE.GRSEXRSPTM ,               VGRS_TABLE.GRSRESMIL        FROM      RZ4.VGRS_TABLE              "
    "AT        (\"%s\")                    ORDER BY  VGRS_TABLE.GRSACRSPTM DESC; ";
// The ranking column MAXWAITTM is second in the select list, between character columns.
// plexEnqFields and MglblenqRow keep the same order, so moving a column here means moving it there
// too.
static constexpr char plexEnqStatement[] =
    "SELECT    MGLBLENQ.ORIGINNODE ,               MGLBLENQ.MAXWAITTM  ,               MGLBLENQ.MAJORNAME  ,           "
    "    MGLBLENQ.MINORNAME  ,               MGLBLENQ.WAITTASKCT       FROM      RZ4.MGLBLENQ              AT        "
    "(\"%s\")                  ORDER BY  MGLBLENQ.MAXWAITTM DESC;  ";
// HICONTNDX ranks the groups. HICONDXVOL and AVGCONTNDX come from the group that wins, so the
// average describes that group and not the whole PlexHub.
static constexpr char plexDasStatement[] =
    "SELECT    MDASD_SYS.ORIGINNODE ,              MDASD_SYS.GROUPNAME  ,              MDASD_SYS.HICONTNDX  ,          "
    "    MDASD_SYS.HICONDXVOL ,              MDASD_SYS.AVGCONTNDX      FROM      RZ4.MDASD_SYS             AT        "
    "(\"%s\")                  ORDER BY  MDASD_SYS.HICONTNDX DESC; ";
// No WHERE clause drops groups with a PROBCT of 0. A PlexHub without problem groups therefore
// still yields a row as long as the table has one, with probct 0.
static constexpr char plexXcfStatement[] =
    "SELECT    XCF_GROUP.ORIGINNODE ,              XCF_GROUP.GRP_NAME   ,              XCF_GROUP.MEMBERCT   ,          "
    "    XCF_GROUP.PROBCT          FROM      RZ4.XCF_GROUP             AT        (\"%s\")                  ORDER BY  "
    "XCF_GROUP.PROBCT DESC;    ";
// The only source statement with a WHERE clause: without the test on PERIODNUM, a later period of
// some service class could win the ranking. PERIODNUM itself is not selected. The eight selected
// columns use up PLEX_MAX_FIELDS, the size of the column array in plexFetchSource, so a ninth
// column needs that limit raised first.
static constexpr char plexWlmStatement[] =
    "SELECT   MSRVCLS.ORIGINNODE ,               MSRVCLS.CLSNAME ,                  MSRVCLS.PERHINDX ,                 "
    "MSRVCLS.PERHACT ,                  MSRVCLS.PERGOAL ,                  MSRVCLS.PERGIMP ,                  "
    "MSRVCLS.PERGLTYP ,                 MSRVCLS.PERUNIT           FROM     RZ4.MSRVCLS               AT       (\"%s\") "
    "                 WHERE MSRVCLS.PERIODNUM = 0X0001   ORDER BY MSRVCLS.PERHINDX DESC;    ";

// sizeof counts the terminating NUL, hence the - 1. Adding or losing a single blank in the literal
// stops the build here; an edit that keeps the length does not.
static_assert(sizeof(plexTopEntryNodeStatement) - 1 == 235, "top-entry node statement is 235 bytes");
static_assert(sizeof(plexWlmNodeStatement) - 1 == 182, "PLEXWLMV node statement is 182 bytes");
// frameSelectColumns runs at compile time, which is why the statements are constexpr arrays rather
// than plain pointers. Both node statements must select as many columns as the frame expects for
// an InodeRow.
static_assert(frameSelectColumns(plexTopEntryNodeStatement) == FRAME_NODE_COLUMNS);
static_assert(frameSelectColumns(plexWlmNodeStatement) == FRAME_NODE_COLUMNS);

/* ---- source fields ----------------------------------------------------------- */

#define SRC_(WA, ROW, F) (offsetof(WA, source) + offsetof(ROW, F))
// The two offsets have different bases. SRC_ adds the position of `source` in the work area to the
// field's position in its row, because frameField counts from the start of the work area; the
// output offset counts from the start of the output row. The width is taken from the source field
// alone and plexFillOutput copies that many bytes, so the output field must be equally wide.
#define CHARS_(WA, ROW, F, OUT, O) \
  { SRC_(WA, ROW, F), (int32_t)sizeof(ROW::F), PLEX_CHARS, offsetof(OUT, O) }
// The kind decides only how the field is reset, to binary zeros instead of blanks. The integer
// size travels in the width: 4 for PRBLMUSERS, 2 for PERGIMP, 1 for PERUNIT.
#define NUMBER_(WA, ROW, F, OUT, O) \
  { SRC_(WA, ROW, F), (int32_t)sizeof(ROW::F), PLEX_NUMBER, offsetof(OUT, O) }

// ORIGINNODE has to stay first in each of these tables: plexFetchSource presets entry 0 from the
// PlexHub's NODE, and plexFillOutput derives the output name from it. The output's plxname and
// thrunode are not listed, as they are not copied from source columns.
static const PlexField plexCfFields[] = {
    CHARS_(CfWorkArea, McfstrctRow, ORIGINNODE, MplxcfRow, originnode),
    CHARS_(CfWorkArea, McfstrctRow, STRUCTNAME, MplxcfRow, structname),
    CHARS_(CfWorkArea, McfstrctRow, CFSYSTEM, MplxcfRow, cfsystem),
    NUMBER_(CfWorkArea, McfstrctRow, PRBLMUSERS, MplxcfRow, prblmusers),
    NUMBER_(CfWorkArea, McfstrctRow, TOTALUSERS, MplxcfRow, totalusers),
};
// Output offsets run 8 bytes ahead of the source row's because plxname comes first: GRSACRSPTM, at
// 40 in VgrsTableRow, goes to 48 in MplxgrsRow.
static const PlexField plexGrsFields[] = {
    CHARS_(GrsWorkArea, VgrsTableRow, ORIGINNODE, MplxgrsRow, originnode),
    CHARS_(GrsWorkArea, VgrsTableRow, GRSMVSNAME, MplxgrsRow, grsmvsname),
    NUMBER_(GrsWorkArea, VgrsTableRow, GRSACRSPTM, MplxgrsRow, grsacrsptm),
    NUMBER_(GrsWorkArea, VgrsTableRow, GRSEXRSPTM, MplxgrsRow, grsexrsptm),
    NUMBER_(GrsWorkArea, VgrsTableRow, GRSRESMIL, MplxgrsRow, grsresmil),
};
// MINORNAME is 255 bytes long and ends at 307 in the output row. Copying field by field steps over
// reserved1 there and puts WAITTASKCT at 308; a copy of the whole row would write the reserved
// byte.
static const PlexField plexEnqFields[] = {
    CHARS_(PlexEnqWorkArea, MglblenqRow, ORIGINNODE, MplxenqRow, originnode),
    NUMBER_(PlexEnqWorkArea, MglblenqRow, MAXWAITTM, MplxenqRow, maxwaittm),
    CHARS_(PlexEnqWorkArea, MglblenqRow, MAJORNAME, MplxenqRow, majorname),
    CHARS_(PlexEnqWorkArea, MglblenqRow, MINORNAME, MplxenqRow, minorname),
    NUMBER_(PlexEnqWorkArea, MglblenqRow, WAITTASKCT, MplxenqRow, waittaskct),
};
// Two character fields end off a 4-byte boundary. groupname ends at 70 and hicontndx starts at 72;
// hicondxvol ends at 82 and avgcontndx starts at 84. The gaps are reserved1 and reserved2, which
// no entry covers.
static const PlexField plexDasFields[] = {
    CHARS_(DasWorkArea, MdasdSysRow, ORIGINNODE, MplxdasRow, originnode),
    CHARS_(DasWorkArea, MdasdSysRow, GROUPNAME, MplxdasRow, groupname),
    NUMBER_(DasWorkArea, MdasdSysRow, HICONTNDX, MplxdasRow, hicontndx),
    CHARS_(DasWorkArea, MdasdSysRow, HICONDXVOL, MplxdasRow, hicondxvol),
    NUMBER_(DasWorkArea, MdasdSysRow, AVGCONTNDX, MplxdasRow, avgcontndx),
};
// Four fields, one fewer than the other top-entry views; the loops run to fieldCount, so the
// unused places of the column array are never read.
static const PlexField plexXcfFields[] = {
    CHARS_(XcfWorkArea, XcfGroupRow, ORIGINNODE, MplxxcfRow, originnode),
    CHARS_(XcfWorkArea, XcfGroupRow, GRP_NAME, MplxxcfRow, grp_name),
    NUMBER_(XcfWorkArea, XcfGroupRow, MEMBERCT, MplxxcfRow, memberct),
    NUMBER_(XcfWorkArea, XcfGroupRow, PROBCT, MplxxcfRow, probct),
};
// Three integer widths occur here. PERGIMP takes 2 bytes at 86 in the output row, PERGLTYP and
// PERUNIT one byte each at 88 and 89, directly before thrunode at 90.
static const PlexField plexWlmFields[] = {
    CHARS_(WlmWorkArea, MsrvclsRow, ORIGINNODE, MplxwlmRow, originnode),
    CHARS_(WlmWorkArea, MsrvclsRow, CLSNAME, MplxwlmRow, clsname),
    NUMBER_(WlmWorkArea, MsrvclsRow, PERHINDX, MplxwlmRow, perhindx),
    NUMBER_(WlmWorkArea, MsrvclsRow, PERHACT, MplxwlmRow, perhact),
    CHARS_(WlmWorkArea, MsrvclsRow, PERGOAL, MplxwlmRow, pergoal),
    NUMBER_(WlmWorkArea, MsrvclsRow, PERGIMP, MplxwlmRow, pergimp),
    NUMBER_(WlmWorkArea, MsrvclsRow, PERGLTYP, MplxwlmRow, pergltyp),
    NUMBER_(WlmWorkArea, MsrvclsRow, PERUNIT, MplxwlmRow, perunit),
};

// Works only on a true array. Given a pointer it would divide the pointer's size by the element's
// and yield a wrong count without an error.
#define COUNT_(A) (int32_t)(sizeof(A) / sizeof((A)[0]))

/* Each statement selects exactly the columns of its fields. */
static_assert(frameSelectColumns(plexCfStatement) == COUNT_(plexCfFields));
static_assert(frameSelectColumns(plexGrsStatement) == COUNT_(plexGrsFields));
// Only the number of columns is compared. Swapping MAXWAITTM and MAJORNAME in the field table
// alone would still give 5 on both sides and pass, yet bind each column to the other's field.
static_assert(frameSelectColumns(plexEnqStatement) == COUNT_(plexEnqFields));
static_assert(frameSelectColumns(plexDasStatement) == COUNT_(plexDasFields));
static_assert(frameSelectColumns(plexXcfStatement) == COUNT_(plexXcfFields));
// The count is 8: PERIODNUM stands in the WHERE clause and is no column of the select list.
static_assert(frameSelectColumns(plexWlmStatement) == COUNT_(plexWlmFields));

/* ---- the views ---------------------------------------------------------- */

static const PlexMessages plexTopEntryMessages = {
    .createReqFailure = "createReq failure(%d)",
    .inodeFailed = "fetchInodeRow failed status %d",
    .emit = "emit output buffer for sysplex(%s)",
    .dropFailed = "Drop_SQLii failed status %d",
};
// plexProcess passes the same arguments whichever set is in use, so each text must keep the
// conversions of its counterpart above: %d for a status, %s for the sysplex name.
static const PlexMessages plexWlmMessages = {
    .createReqFailure = "PWLMLCPR createReq failure(%d)",
    .inodeFailed = "PWLMLCPR: fetchInodeRow failed rc %d",
    .emit = "PWLMLCPR: emit output buffer for sysplex(%s)",
    .dropFailed = "PWLMLCPR: Drop_SQLii failed rc %d",
};

// All offsets in a description must come from one work area type. The routines receive the work
// area as void *, so a mix of types would compile and then read or write the wrong bytes. The
// extern declaration in the header gives this const object external linkage.
const PlexView plexViewCf = {
    .index = PLEX_CF,
    .nodeStatement = plexTopEntryNodeStatement,
    .sourceName = "MCFSTRCT",
    .sourceStatement = plexCfStatement,
    .outputName = "MPLXCF",
    .fetchName = "fetchMcfstrct",
    .outOffset = offsetof(CfWorkArea, output),
    .outThrunode = offsetof(MplxcfRow, thrunode),
    .fields = plexCfFields,
    .fieldCount = COUNT_(plexCfFields),
    .msgSourceSql = "MCFSTRCT SQL(%s)",
    .msgFetchFailed = "fetchMcfstrct failed status %d",
    .messages = &plexTopEntryMessages,
};
// sourceName is also the key of the statement slot: plexPlaceSource stores the statement under it,
// and the fetch and the release look it up again by the same name. fetchName should equal the
// entry that `index` selects in plexFetchEntryPoints.
const PlexView plexViewGrs = {
    .index = PLEX_GRS,
    .nodeStatement = plexTopEntryNodeStatement,
    .sourceName = "VGRS_TABLE",
    .sourceStatement = plexGrsStatement,
    .outputName = "MPLXGRS",
    .fetchName = "fetchVgrstabl",
    .outOffset = offsetof(GrsWorkArea, output),
    .outThrunode = offsetof(MplxgrsRow, thrunode),
    .fields = plexGrsFields,
    .fieldCount = COUNT_(plexGrsFields),
    .msgSourceSql = "VGRS_TABLE SQL(%s)",
    .msgFetchFailed = "fetchVgrstabl failed status %d",
    .messages = &plexTopEntryMessages,
};
// The work area is PlexEnqWorkArea; EnqWorkArea is the merge view's type, with a similar name.
const PlexView plexViewEnq = {
    .index = PLEX_ENQ,
    .nodeStatement = plexTopEntryNodeStatement,
    .sourceName = "MGLBLENQ",
    .sourceStatement = plexEnqStatement,
    .outputName = "MPLXENQ",
    .fetchName = "fetchMglblenq",
    .outOffset = offsetof(PlexEnqWorkArea, output),
    .outThrunode = offsetof(MplxenqRow, thrunode),
    .fields = plexEnqFields,
    .fieldCount = COUNT_(plexEnqFields),
    .msgSourceSql = "MGLBLENQ SQL(%s)",
    .msgFetchFailed = "fetchMglblenq failed status %d",
    .messages = &plexTopEntryMessages,
};
// outThrunode is 88 here, and the 32 bytes written from there end exactly at the row's 120.
const PlexView plexViewDas = {
    .index = PLEX_DAS,
    .nodeStatement = plexTopEntryNodeStatement,
    .sourceName = "MDASD_SYS",
    .sourceStatement = plexDasStatement,
    .outputName = "MPLXDAS",
    .fetchName = "fetchMdasdsys",
    .outOffset = offsetof(DasWorkArea, output),
    .outThrunode = offsetof(MplxdasRow, thrunode),
    .fields = plexDasFields,
    .fieldCount = COUNT_(plexDasFields),
    .msgSourceSql = "MDASD_SYS SQL(%s)",
    .msgFetchFailed = "fetchMdasdsys failed status %d",
    .messages = &plexTopEntryMessages,
};
const PlexView plexViewXcf = {
    .index = PLEX_XCF,
    .nodeStatement = plexTopEntryNodeStatement,
    .sourceName = "XCF_GROUP",
    .sourceStatement = plexXcfStatement,
    .outputName = "MPLXXCF",
    .fetchName = "fetchXcfgroup",
    .outOffset = offsetof(XcfWorkArea, output),
    .outThrunode = offsetof(MplxxcfRow, thrunode),
    .fields = plexXcfFields,
    .fieldCount = COUNT_(plexXcfFields),
    .msgSourceSql = "XCF_GROUP SQL(%s)",
    .msgFetchFailed = "fetchXcfgroup failed status %d",
    .messages = &plexTopEntryMessages,
};
// The output row precedes the source row in WlmWorkArea, at offset 8. The shared routines reach
// both through offsets, so the different order needs no code of its own. This view also brings its
// own node statement and message set.
const PlexView plexViewWlm = {
    .index = PLEX_WLM,
    .nodeStatement = plexWlmNodeStatement,
    .sourceName = "MSRVCLS",
    .sourceStatement = plexWlmStatement,
    .outputName = "MPLXWLM",
    .fetchName = "fetchMsrv",
    .outOffset = offsetof(WlmWorkArea, output),
    .outThrunode = offsetof(MplxwlmRow, thrunode),
    .fields = plexWlmFields,
    .fieldCount = COUNT_(plexWlmFields),
    .msgSourceSql = "PWLMLCPR MSRVCLS SQL(%s)",
    .msgFetchFailed = "PWLMLCPR: fetchMsrv failed rc %d",
    .messages = &plexWlmMessages,
};

/* ---- row dumps -------------------------------------------------------------- */

#define DCH_(FMT, WA, PART, TYPE, F) \
  { FMT, DUMP_CHARS, offsetof(WA, PART) + offsetof(TYPE, F), (int32_t)sizeof(TYPE::F) }
// PART is `source` or `output`, so one macro serves both rows. Unlike the character macro, the
// integer ones fix the width by hand, and nothing checks it against the field's type.
#define DI32_(FMT, WA, PART, TYPE, F) \
  { FMT, DUMP_INT32, offsetof(WA, PART) + offsetof(TYPE, F), 4 }
// For int16_t fields such as PERGIMP. Read as 4 bytes, PERGIMP at 78 in MsrvclsRow would take in
// PERGLTYP at 80 and PERUNIT at 81 as well.
#define DI16_(FMT, WA, PART, TYPE, F) \
  { FMT, DUMP_INT16, offsetof(WA, PART) + offsetof(TYPE, F), 2 }
// For the one-byte codes of the workload view, whose formats print them in hexadecimal.
#define DI8_(FMT, WA, PART, TYPE, F) \
  { FMT, DUMP_INT8, offsetof(WA, PART) + offsetof(TYPE, F), 1 }

// The row's character fields are blank-filled to a fixed width with no terminating NUL, so each %s
// line carries the field's size along with its offset.
static const DumpLine cfSource[] = {
    DCH_("    originnode = %s", CfWorkArea, source, McfstrctRow, ORIGINNODE),
    DCH_("    structname = %s", CfWorkArea, source, McfstrctRow, STRUCTNAME),
    DCH_("    cfsystem   = %s", CfWorkArea, source, McfstrctRow, CFSYSTEM),
    DI32_("    prblmusers = %d", CfWorkArea, source, McfstrctRow, PRBLMUSERS),
    DI32_("    totalusers = %d", CfWorkArea, source, McfstrctRow, TOTALUSERS),
};
// Follows the layout of the output row, so it has two lines more than the source table: plxname
// first and thrunode last.
static const DumpLine cfOutput[] = {
    DCH_("    plxname    = %s", CfWorkArea, output, MplxcfRow, plxname),
    DCH_("    originnode = %s", CfWorkArea, output, MplxcfRow, originnode),
    DCH_("    structname = %s", CfWorkArea, output, MplxcfRow, structname),
    DCH_("    cfsystem   = %s", CfWorkArea, output, MplxcfRow, cfsystem),
    DI32_("    prblmusers = %d", CfWorkArea, output, MplxcfRow, prblmusers),
    DI32_("    totalusers = %d", CfWorkArea, output, MplxcfRow, totalusers),
    DCH_("    thrunode   = %s", CfWorkArea, output, MplxcfRow, thrunode),
};
// The names must match the view's sourceName and outputName, since those are what the fetch and
// process routines pass to logRow.
const DumpTable plexCfDumpTables[PLEX_DUMP_TABLES] = {
    {"MCFSTRCT", cfSource, COUNT_(cfSource)},
    {"MPLXCF", cfOutput, COUNT_(cfOutput)},
};

// Dumped only at detail trace level and only when a row was fetched. At end of data
// plexFetchSource returns before logRow, so reset values do not appear under this table.
static const DumpLine grsSource[] = {
    DCH_("    originnode = %s", GrsWorkArea, source, VgrsTableRow, ORIGINNODE),
    DCH_("    grsmvsname = %s", GrsWorkArea, source, VgrsTableRow, GRSMVSNAME),
    DI32_("    grsacrsptm = %d", GrsWorkArea, source, VgrsTableRow, GRSACRSPTM),
    DI32_("    grsexrsptm = %d", GrsWorkArea, source, VgrsTableRow, GRSEXRSPTM),
    DI32_("    grsresmil  = %d", GrsWorkArea, source, VgrsTableRow, GRSRESMIL),
};
// Dumped after the row has been emitted, also when the source had no rows. The PlexHub's own name
// with zeros behind it is how such a row looks here.
static const DumpLine grsOutput[] = {
    DCH_("    plxname    = %s", GrsWorkArea, output, MplxgrsRow, plxname),
    DCH_("    originnode = %s", GrsWorkArea, output, MplxgrsRow, originnode),
    DCH_("    grsmvsname = %s", GrsWorkArea, output, MplxgrsRow, grsmvsname),
    DI32_("    grsacrsptm = %d", GrsWorkArea, output, MplxgrsRow, grsacrsptm),
    DI32_("    grsexrsptm = %d", GrsWorkArea, output, MplxgrsRow, grsexrsptm),
    DI32_("    grsresmil  = %d", GrsWorkArea, output, MplxgrsRow, grsresmil),
    DCH_("    thrunode   = %s", GrsWorkArea, output, MplxgrsRow, thrunode),
};
// The key is the table's full name VGRS_TABLE, not the shortened form used in fetchVgrstabl.
const DumpTable plexGrsDumpTables[PLEX_DUMP_TABLES] = {
    {"VGRS_TABLE", grsSource, COUNT_(grsSource)},
    {"MPLXGRS", grsOutput, COUNT_(grsOutput)},
};

static const DumpLine enqSource[] = {
    DCH_("    originnode = %s", PlexEnqWorkArea, source, MglblenqRow, ORIGINNODE),
    DI32_("    maxwaittm  = %d", PlexEnqWorkArea, source, MglblenqRow, MAXWAITTM),
    DCH_("    majorname  = %s", PlexEnqWorkArea, source, MglblenqRow, MAJORNAME),
    DCH_("    minorname  = %s", PlexEnqWorkArea, source, MglblenqRow, MINORNAME),
    DI32_("    waittaskct = %d", PlexEnqWorkArea, source, MglblenqRow, WAITTASKCT),
};
// reserved1 has no line, because the view never writes that byte and its content means nothing.
static const DumpLine enqOutput[] = {
    DCH_("    plxname    = %s", PlexEnqWorkArea, output, MplxenqRow, plxname),
    DCH_("    originnode = %s", PlexEnqWorkArea, output, MplxenqRow, originnode),
    DI32_("    maxwaittm  = %d", PlexEnqWorkArea, output, MplxenqRow, maxwaittm),
    DCH_("    majorname  = %s", PlexEnqWorkArea, output, MplxenqRow, majorname),
    DCH_("    minorname  = %s", PlexEnqWorkArea, output, MplxenqRow, minorname),
    DI32_("    waittaskct = %d", PlexEnqWorkArea, output, MplxenqRow, waittaskct),
    DCH_("    thrunode   = %s", PlexEnqWorkArea, output, MplxenqRow, thrunode),
};
const DumpTable plexEnqDumpTables[PLEX_DUMP_TABLES] = {
    {"MGLBLENQ", enqSource, COUNT_(enqSource)},
    {"MPLXENQ", enqOutput, COUNT_(enqOutput)},
};

static const DumpLine dasSource[] = {
    DCH_("    originnode = %s", DasWorkArea, source, MdasdSysRow, ORIGINNODE),
    DCH_("    groupname  = %s", DasWorkArea, source, MdasdSysRow, GROUPNAME),
    DI32_("    hicontndx  = %d", DasWorkArea, source, MdasdSysRow, HICONTNDX),
    DCH_("    hicondxvol = %s", DasWorkArea, source, MdasdSysRow, HICONDXVOL),
    DI32_("    avgcontndx = %d", DasWorkArea, source, MdasdSysRow, AVGCONTNDX),
};
// The two reserved gaps are left out; the offsets come from offsetof, so hicontndx and avgcontndx
// are still read from the right place behind them.
static const DumpLine dasOutput[] = {
    DCH_("    plxname    = %s", DasWorkArea, output, MplxdasRow, plxname),
    DCH_("    originnode = %s", DasWorkArea, output, MplxdasRow, originnode),
    DCH_("    groupname  = %s", DasWorkArea, output, MplxdasRow, groupname),
    DI32_("    hicontndx  = %d", DasWorkArea, output, MplxdasRow, hicontndx),
    DCH_("    hicondxvol = %s", DasWorkArea, output, MplxdasRow, hicondxvol),
    DI32_("    avgcontndx = %d", DasWorkArea, output, MplxdasRow, avgcontndx),
    DCH_("    thrunode   = %s", DasWorkArea, output, MplxdasRow, thrunode),
};
const DumpTable plexDasDumpTables[PLEX_DUMP_TABLES] = {
    {"MDASD_SYS", dasSource, COUNT_(dasSource)},
    {"MPLXDAS", dasOutput, COUNT_(dasOutput)},
};

static const DumpLine xcfSource[] = {
    DCH_("    originnode = %s", XcfWorkArea, source, XcfGroupRow, ORIGINNODE),
    DCH_("    grp_name   = %s", XcfWorkArea, source, XcfGroupRow, GRP_NAME),
    DI32_("    memberct   = %d", XcfWorkArea, source, XcfGroupRow, MEMBERCT),
    DI32_("    probct     = %d", XcfWorkArea, source, XcfGroupRow, PROBCT),
};
// Each integer line reads 4 bytes in place from the packed row, memberct at 48 and probct at 52.
static const DumpLine xcfOutput[] = {
    DCH_("    plxname    = %s", XcfWorkArea, output, MplxxcfRow, plxname),
    DCH_("    originnode = %s", XcfWorkArea, output, MplxxcfRow, originnode),
    DCH_("    grp_name   = %s", XcfWorkArea, output, MplxxcfRow, grp_name),
    DI32_("    memberct   = %d", XcfWorkArea, output, MplxxcfRow, memberct),
    DI32_("    probct     = %d", XcfWorkArea, output, MplxxcfRow, probct),
    DCH_("    thrunode   = %s", XcfWorkArea, output, MplxxcfRow, thrunode),
};
const DumpTable plexXcfDumpTables[PLEX_DUMP_TABLES] = {
    {"XCF_GROUP", xcfSource, COUNT_(xcfSource)},
    {"MPLXXCF", xcfOutput, COUNT_(xcfOutput)},
};

/* PLEXWLMV's lines carry no indent; two of the output row's end with a line
 * feed of their own. */
static const DumpLine wlmOutput[] = {
    DCH_("plxname    = %s", WlmWorkArea, output, MplxwlmRow, plxname),
    DCH_("originnode = %s", WlmWorkArea, output, MplxwlmRow, originnode),
    DCH_("clsname    = %s", WlmWorkArea, output, MplxwlmRow, clsname),
    DI32_("perhindx   = %d", WlmWorkArea, output, MplxwlmRow, perhindx),
    DI32_("perhact    = %d", WlmWorkArea, output, MplxwlmRow, perhact),
    DCH_("pergoal    = %s", WlmWorkArea, output, MplxwlmRow, pergoal),
    DI16_("pergimp    = %d", WlmWorkArea, output, MplxwlmRow, pergimp),
    DI8_("pergltyp   = %X\n", WlmWorkArea, output, MplxwlmRow, pergltyp),
    DI8_("perunit    = %X\n", WlmWorkArea, output, MplxwlmRow, perunit),
    DCH_("trhunode   = %s", WlmWorkArea, output, MplxwlmRow, thrunode),
};
// Holds the same eight columns as plexWlmFields. The two hexadecimal lines end without the line
// feed that their counterparts in the output table carry, so the formats cannot be shared between
// the two tables.
static const DumpLine wlmSource[] = {
    DCH_("originnode = %s", WlmWorkArea, source, MsrvclsRow, ORIGINNODE),
    DCH_("clsname    = %s", WlmWorkArea, source, MsrvclsRow, CLSNAME),
    DI32_("perhindx   = %d", WlmWorkArea, source, MsrvclsRow, PERHINDX),
    DI32_("perhact    = %d", WlmWorkArea, source, MsrvclsRow, PERHACT),
    DCH_("pergoal    = %s", WlmWorkArea, source, MsrvclsRow, PERGOAL),
    DI16_("pergimp    = %d", WlmWorkArea, source, MsrvclsRow, PERGIMP),
    DI8_("pergltyp   = %X", WlmWorkArea, source, MsrvclsRow, PERGLTYP),
    DI8_("perunit    = %X", WlmWorkArea, source, MsrvclsRow, PERUNIT),
};
// Lists the output row before the source row, the reverse of the five top-entry views and the same
// order as the rows in WlmWorkArea.
const DumpTable plexWlmDumpTables[PLEX_DUMP_TABLES] = {
    {"MPLXWLM", wlmOutput, COUNT_(wlmOutput)},
    {"MSRVCLS", wlmSource, COUNT_(wlmSource)},
};
