/*
 * model.cpp - the enqplex table: making an entry ready; and the row that
 * both phases fetch into, reset before every fetch.
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

/* InitEnqplxsI: entry i becomes an empty enqplex; the names it gets are set
 * by the caller. */
void InitEnqplxsI(int32_t i, EnqWorkArea *workA) {
  VIEW_ROUTINE("InitEnqplxsI");
  Enqplx *e = &workA->Enqplxs[i];
  e->EnqpFlags = 0;
  e->numPHs = 0;
  e->numSys = 0;
  e->SOR1st = nullptr;
  for (int32_t k = 0; k < maxPHs; k++) e->PHNames[k][0] = ' ';
  for (int32_t l = 0; l < maxSys; l++) e->SysNames[l][0] = ' ';
  TRC_RETURN_VOID();
}

void resetEnqInRow(EnqInRow *r) {
  memset(r, 0, sizeof *r);
  fieldBlank(r->majorname, 8);
  fieldBlank(r->minorname, 255);
  fieldBlank(r->owningas, 8);
  fieldBlank(r->waitingas, 8);
  fieldBlank(r->sysname, 8);
  fieldBlank(r->report, 3);
  fieldBlank(r->originnode, 32);
  fieldBlank(r->plxname, 8);
}
