/*
 * dumps.cpp - the view's trace dumps: the enqplex table, PxsmRow, summary
 * and detail rows, the MENTRENQ row, and logRow's tables for the fetched
 * rows.  Each writes whenever called; callers call them under their own
 * detail flag.  Character fields are shown at their full width.
 */
#include <stdio.h>
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

// A 70-character rule, used to frame each entry's dump; the assertion leaves out the terminator
// that sizeof counts.
const char kDashes[] = "----------------------------------------------------------------------";
static_assert(sizeof(kDashes) - 1 == 70);

/* Sign-extended byte, as "%X" shows it. */
unsigned int byteX(int8_t b) { return (unsigned int)(int32_t)b; }

// Offsets count from the start of the work area, not of the row. The sum has no parentheses, so
// use it only as a whole initializer.
#define IN(field) offsetof(EnqWorkArea, enqInRow) + offsetof(EnqInRow, field)
/* One dump line a row, in the order of the trace. */
// clang-format off
const DumpLine kEnqInLines[] = {
    {"    majorname  = %s", DUMP_CHARS, IN(majorname), 8},
    {"    minorname  = %s", DUMP_CHARS, IN(minorname), 255},
    {"    owntaskct = %d", DUMP_INT32, IN(owntaskct), 4},
    {"    waittaskct = %d", DUMP_INT32, IN(waittaskct), 4},
    {"    maxwaittm  = %d", DUMP_INT32, IN(maxwaittm), 4},
    {"    owningas  = %s", DUMP_CHARS, IN(owningas), 8},
    {"    waitingas  = %s", DUMP_CHARS, IN(waitingas), 8},
    {"    sysname  = %s", DUMP_CHARS, IN(sysname), 8},
    {"    swapped  = 0x%X", DUMP_INT8, IN(swapped), 1},
    {"    type     = 0x%X", DUMP_INT8, IN(type), 1},
    {"    asid     = 0x%4X", DUMP_UINT16, IN(asid), 2},
    {"    waittime = %d", DUMP_INT32, IN(waittime), 4},
    {"    report     = %s", DUMP_CHARS, IN(report), 3},
    {"    originnode = %s", DUMP_CHARS, IN(originnode), 32},
    {"    enqpflag = 0x%X", DUMP_INT8, IN(enqpflag), 1},
    {"     plxname  = %s", DUMP_CHARS, IN(plxname), 8},
};
// clang-format on
#undef IN
const int32_t kEnqInCount = (int32_t)(sizeof kEnqInLines / sizeof kEnqInLines[0]);

}  // namespace

const DumpTable enqDumpTables[ENQ_DUMP_TABLES] = {
    {"MGLBLENQ", kEnqInLines, kEnqInCount},
    {"ENQSTUFF", kEnqInLines, kEnqInCount},
};

/* logEnqplxs: entry i of the enqplex table. */
void logEnqplxs(EnqWorkArea *workA, int32_t i) {
  VIEW_ROUTINE("logEnqplxs");
  const Enqplx *e = &workA->Enqplxs[i];
  // Only a blank first character marks an unused entry; one still holding the zeros from create
  // would be dumped as in use, with zero counts.
  bool unused = e->EnqpName[0] == ' ';
  // One message can show three fields at once, and its arguments are all evaluated before it is
  // formatted, so each needs its own buffer. 33 is the widest field, 32, plus a terminator.
  char name[33], node[33], thru[33];
  TRC_MSG("%s", kDashes);
  TRC_MSG("%s", kDashes);
  TRC_MSG("Enqplxs[%d]: Enqplex Name:  %s  SOR1st: " FRAME_ADDR_X8 "  (%d PHs, %d Sys)", i,
          unused ? "(unused)" : fieldString(name, e->EnqpName, 8), frameAddr(e->SOR1st), e->numPHs, e->numSys);
  TRC_MSG("%s", kDashes);
  // An unused entry ends here, after its heading and three rules.
  if (unused) TRC_RETURN_VOID();
  // The second bound keeps the loop inside the arrays even if numPHs is above 8; the heading shows
  // the count as stored.
  for (int32_t k = 0; k < e->numPHs && k < maxPHs; k++)
    TRC_MSG("  PlexHub[%d] Name: %s  Node: %s                                             ThruNode: %s", k,
            fieldString(name, e->PHNames[k], 8), fieldString(node, e->PHNodes[k], 32),
            fieldString(thru, e->PHThruNodes[k], 32));
  TRC_MSG("%s", kDashes);
  // The index printed is also the system's bit in SysRMask: system 10 is bit 0x20 of byte 1.
  for (int32_t l = 0; l < e->numSys && l < maxSys; l++) {
    TRC_MSG("  System[%d] Name: %s  ThruNode: %s", l, fieldString(name, e->SysNames[l], 8),
            fieldString(thru, e->SysThruNodes[l], 32));
    // The buffers can be reused because the previous message has already been written.
    TRC_MSG("                                PlexHub: %s  ENQPLEX:  %s", fieldString(name, e->SysPlexHubs[l], 8),
            fieldString(node, e->SysEnqplexes[l], 8));
    TRC_MSG("                                MIMJbNm: %s", fieldString(name, e->MIMJbNm[l], 8));
  }
  TRC_MSG("%s", kDashes);
  TRC_MSG("%s", kDashes);
  TRC_RETURN_VOID();
}

/* logRowPxsmRow: the current MXCFSYS row. */
void logRowPxsmRow(EnqWorkArea *workA) {
  VIEW_ROUTINE("logRowPxsmRow");
  const PxsmRow *r = &workA->pxsmRow;
  // A single buffer is enough while each message shows only one character field.
  char buf[33];
  TRC_DETAIL("Dumping PxsmRow (MXCFSYS)");
  TRC_MSG("    sysname    = %s", fieldString(buf, r->sysname, 8));
  TRC_MSG("    monintvl   = %d", r->monintvl);
  TRC_MSG("    oprintvl   = %d", r->oprintvl);
  TRC_MSG("    status     = %s", fieldString(buf, r->status, 16));
  TRC_MSG("    mvsvers    = %s", fieldString(buf, r->mvsvers, 16));
  TRC_MSG("    originnode = %s", fieldString(buf, r->originnode, 32));
  TRC_MSG("    enqplex    = %s", fieldString(buf, r->enqplex, 32));
  TRC_RETURN_VOID();
}

/* logSOR: one summary row. */
void logSOR(const SORow *sor, EnqWorkArea *workA) {
  VIEW_ROUTINE("logSOR");
  (void)workA;
  char mask[17];
  // Each pass writes two digits and a terminator, which the next pass overwrites; the last one
  // ends the string at mask[16]. With systems 0 and 9 set, the text is 8040000000000000.
  for (int32_t b = 0; b < 8; b++) snprintf(mask + 2 * b, 3, "%2.2hX", (unsigned short)sor->SysRMask[b]);
  char major[9], minor[256];
  fieldString(major, sor->majorname, 8);
  fieldString(minor, sor->minorname, 255);
  // Trailing blanks of the minor name are cut here, so A.B prints as three characters; blanks
  // inside the name stay, and an all-blank name becomes empty.
  for (int32_t n = (int32_t)strlen(minor); n > 0 && minor[n - 1] == ' '; n--) minor[n - 1] = '\0';
  TRC_MSG("Dumping SORow at " FRAME_ADDR_X8, frameAddr(sor));
  TRC_MSG("    SysRMask:        %s", mask);
  // The flag is widened unsigned, so 0x60 prints as 0x60, with no sign extension as byteX would
  // give.
  TRC_MSG("     SORFlag:        0x%X", (unsigned int)sor->SORFlag);
  // This address matches the heading logDOR writes for the first detail row, which lets a reader
  // follow the chain through the trace.
  TRC_MSG("    DOR1st:          " FRAME_ADDR_X8, frameAddr(sor->DOR1st));
  TRC_MSG("    SORNxt:          " FRAME_ADDR_X8, frameAddr(sor->SORNxt));
  TRC_MSG("    majorname:       %s", major);
  TRC_MSG("    minorname:       %s", minor);
  TRC_MSG("    owntaskct:       %d", sor->owntaskct);
  TRC_MSG("    waittaskct:      %d", sor->waittaskct);
  TRC_MSG("    maxwaittm:       %d", sor->maxwaittm);
  TRC_RETURN_VOID();
}

/* logDOR: one detail row. */
void logDOR(const DORow *dor, EnqWorkArea *workA) {
  VIEW_ROUTINE("logDOR");
  (void)workA;
  char buf[33];
  TRC_MSG("   Dumping DORow at " FRAME_ADDR_X8, frameAddr(dor));
  TRC_MSG("       DORNxt:      " FRAME_ADDR_X8, frameAddr(dor->DORNxt));
  TRC_MSG("       owningas:   %s", fieldString(buf, dor->owningas, 8));
  TRC_MSG("       waitingas:  %s", fieldString(buf, dor->waitingas, 8));
  TRC_MSG("       sysname:    %s", fieldString(buf, dor->sysname, 8));
  TRC_MSG("       plxname:    %s", fieldString(buf, dor->plxname, 8));
  // byteX extends the sign, so a stored 0x80 prints as 0xFFFFFF80 while 0x40 stays 0x40.
  TRC_MSG("       swapped:    0x%X", byteX(dor->swapped));
  TRC_MSG("       type:       0x%X", byteX(dor->type));
  // The width pads with blanks, not zeros: asid 0x2A prints as "0x", two blanks and "2A".
  TRC_MSG("       asid:       0x%4X", (unsigned int)dor->asid);
  TRC_MSG("       waittime:   %d", dor->waittime);
  TRC_MSG("    originnode:    %s", fieldString(buf, dor->originnode, 32));
  TRC_MSG("       enqpflag:   0x%X", byteX(dor->enqpflag));
  // trueowner is unsigned, so the cast makes it print like the signed flag above: DOR_TRUE_OWNER
  // shows as 0xFFFFFF80.
  TRC_MSG("      trueowner:   0x%X", byteX((int8_t)dor->trueowner));
  TRC_RETURN_VOID();
}

/* logRowMENTRENQ: the output row. */
void logRowMENTRENQ(EnqWorkArea *workA) {
  VIEW_ROUTINE("logRowMENTRENQ");
  const MentrenqRow *row = &workA->mentrenq;
  // Sized for minorname, the longest field: 255 characters and a terminator.
  char buf[256];
  TRC_DETAIL("Dumping row of MENTRENQ ...");
  TRC_MSG("    majorname  = %s", fieldString(buf, row->majorname, 8));
  // Unlike in logSOR, the trailing blanks are kept.
  TRC_MSG("    minorname  = %s", fieldString(buf, row->minorname, 255));
  TRC_MSG("    owntaskct  = %d", row->owntaskct);
  TRC_MSG("    waittaskct = %d", row->waittaskct);
  TRC_MSG("    maxwaittm  = %d", row->maxwaittm);
  // For a report query setupMentrenq returns before copying any detail row, so the fields from
  // here to waittime, and originnode, plxname and trueowner, show blanks or 0.
  TRC_MSG("    owningas   = %s", fieldString(buf, row->owningas, 8));
  TRC_MSG("    waitingas  = %s", fieldString(buf, row->waitingas, 8));
  TRC_MSG("    sysname    = %s", fieldString(buf, row->sysname, 8));
  TRC_MSG("    swapped    = 0x%X", byteX(row->swapped));
  TRC_MSG("    type       = 0x%X", byteX(row->type));
  TRC_MSG("    asid       = 0x%4X", (unsigned int)row->asid);
  TRC_MSG("    waittime   = %d", row->waittime);
  // YES for a report query, three blanks for a detail query.
  TRC_MSG("    report     = %s", fieldString(buf, row->report, 3));
  TRC_MSG("    originnode = %s", fieldString(buf, row->originnode, 32));
  TRC_MSG("    plxname    = %s", fieldString(buf, row->plxname, 8));
  // This name comes from the enqplex entry at NAEnqpI, not from a summary or detail row.
  TRC_MSG("    enqplex    = %s", fieldString(buf, row->enqplex, 8));
  TRC_MSG("    trueowner  = 0x%X", byteX((int8_t)row->trueowner));
  TRC_RETURN_VOID();
}
