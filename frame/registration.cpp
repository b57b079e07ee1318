/*
 * registration.cpp - the routines behind every deliverable's registration
 * records (frame/deliverable.h): the version word of the view vector and
 * the build-information word.
 */
#include "frame/deliverable.h"

void HUB_CALL frameViewVersion(const char **version, const char **date, const char **time) {
  *version = "V130";
  *date = g_trcUnit.compileDate;
  *time = g_trcUnit.compileTime;
}

void HUB_CALL frameBuildInfo(const BuildRecord **record) { *record = &frameBuildRecord; }
