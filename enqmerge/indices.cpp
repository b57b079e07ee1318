/*
 * indices.cpp - the index predicates of a MENTRENQ query.
 *
 * A query says what it wants only through equality predicates: REPORT = 'YES'
 * alone (a report query), or MAJORNAME, MINORNAME and ENQPLEX together (a
 * detail query).  For a detail query the names also become the WHERE clause
 * of every PlexHub's MGLBLENQ statement.
 */
#include <stdio.h>
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

enum { REPORT_LEN = 3 };

/* The recognised columns, searched in this order.  `field` is the offset of
 * the value in the work area, or -1 for REPORT, which lives only during
 * setupIndices. */
struct IdxColumn {
  const char *name;
  ptrdiff_t field;
  int32_t maxLen;
  bool terminated; /* idxEnqplex keeps its blank padding instead */
};
const IdxColumn idxTbl[] = {
    {"MAJORNAME", (ptrdiff_t)offsetof(EnqWorkArea, idxMajor), 8, true},
    {"MINORNAME", (ptrdiff_t)offsetof(EnqWorkArea, idxMinor), 255, true},
    {"ENQPLEX", (ptrdiff_t)offsetof(EnqWorkArea, idxEnqplex), 8, false},
    {"REPORT", -1, REPORT_LEN, true},
};
const int32_t idxTblCount = (int32_t)(sizeof idxTbl / sizeof idxTbl[0]);

const char *const opNames[] = {"EQ", "NE", "GE", "LE", "LT", "GT", "OR", "AND", "NOT", "LIKE"};

const char *opName(int16_t code) { return (code >= 1 && code <= 10) ? opNames[code - 1] : "HUH?"; }

bool absent(const char *value) { return value[0] == ' '; }

/* Append an SQL string literal of value (every single quote doubled) to the
 * WHERE clause. */
void appendLiteral(char *clause, const char *value) {
  strcat(clause, "'");
  frameAppendQuoted(clause, whereClauseRoom, value, (int32_t)strlen(value), '\'');
  strcat(clause, "'");
}

/* Read every predicate into the index values and `report`, counting them;
 * 0, or 1 on an operator other than EQ on a recognised column. */
int32_t readPredicates(const TrcCall *trc, EnqWorkArea *workA, char report[REPORT_LEN + 1], int32_t *count) {
  for (;;) {
    HostPredicate pred = {nullptr, nullptr, nullptr};
    int32_t status = host_get_parm(workA->procHandle, workA->procRequest, &pred);
    if (status != 0) return 0;
    *count += 1;
    int16_t op = pred.op ? *pred.op : 0;
    const char *column = pred.column ? pred.column : "";
    const char *value = pred.value ? pred.value : "";
    TRC_DETAIL_AT(trc, "Got Index-%d;  GetParm status='%d'\n", *count, status);
    TRC_DETAIL_AT(trc, "OP: %-4.4s  COL: %-24s  VAL: %s", opName(op), column, value);

    int32_t t = 0;
    while (t < idxTblCount && strcmp(idxTbl[t].name, column) != 0) t++;
    if (t == idxTblCount) {
      TRC_MSG_AT(trc, "Unrecognized or unsupported index column \"%s\"", column);
      continue;
    }
    if (op != HOST_OP_EQ) {
      TRC_MSG_AT(trc, "index operator must be \"=\"(EQ)");
      return 1;
    }
    char *field = idxTbl[t].field < 0 ? report : reinterpret_cast<char *>(workA) + idxTbl[t].field;
    int32_t len = 0;
    while (len < idxTbl[t].maxLen && value[len] != '\0') len++;
    memcpy(field, value, (size_t)len);
    if (idxTbl[t].terminated) field[len] = '\0';
    TRC_DETAIL_AT(trc, "idxTbl[%d] value is %s", t, field);
  }
}

/* The WHERE clause of a detail query's MGLBLENQ statements; empty for a
 * report query.  At most 6 + 21 + 18 + 5 + 21 + 512 = 583 characters: the
 * room holds it. */
void buildWhereClause(const TrcCall *trc, EnqWorkArea *workA) {
  char *clause = workA->WhereClause;
  clause[0] = '\0';
  if (absent(workA->idxMajor) && absent(workA->idxMinor)) return;
  strcat(clause, "WHERE MGLBLENQ.MAJORNAME = ");
  appendLiteral(clause, workA->idxMajor);
  strcat(clause, " AND MGLBLENQ.MINORNAME = ");
  appendLiteral(clause, workA->idxMinor);
  TRC_DETAIL_AT(trc, "The WHERE clause is ...\n\"%s\"", clause);
}

}  // namespace

/* setupIndices: 0 when the predicates form a report or a detail query (index
 * values and WhereClause set), 1 otherwise.
 * REQUIRES: procHandle and procRequest of the current process call. */
int32_t setupIndices(EnqWorkArea *workA) {
  VIEW_ROUTINE("setupIndices");
  strcpy(workA->idxMajor, " ");
  strcpy(workA->idxMinor, " ");
  memset(workA->idxEnqplex, ' ', 8);
  workA->idxEnqplex[8] = '\0';
  workA->idxReport = ' ';
  char report[REPORT_LEN + 1] = "";
  int32_t count = 0;
  if (readPredicates(&trc_, workA, report, &count) != 0) TRC_RETURN(1);

  if (strcmp(report, "YES") == 0) workA->idxReport = 'Y';
  TRC_DETAIL(
      "MAJORNAME: \"%s\"\n                                         MINORNAME: \"%s\"\n"
      "                                         ENQPLEX:   \"%s\"\n"
      "                                         REPORT:    \"%c\"\n",
      workA->idxMajor, workA->idxMinor, workA->idxEnqplex, workA->idxReport);
  if (count == 0) {
    TRC_MSG("No Indexing Specified");
    TRC_RETURN(1);
  }

  bool major = !absent(workA->idxMajor), minor = !absent(workA->idxMinor), enqplex = !absent(workA->idxEnqplex);
  bool reportQuery = !major && !minor && !enqplex && workA->idxReport == 'Y';
  bool detailQuery = major && minor && enqplex && workA->idxReport == ' ';
  if (!reportQuery && !detailQuery) {
    TRC_MSG("Invalid Combination of Index Values");
    TRC_RETURN(1);
  }
  buildWhereClause(&trc_, workA);
  TRC_RETURN(0);
}
