// view_statements.h - the statement texts the views send, byte for byte
// (runs of blanks and trailing blanks included), with `%s` where a view puts
// a through-node name or an affinity prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hub::dialect::test {

// The first %s of `tmpl` replaced by `value`.
inline std::string fill(std::string_view tmpl, std::string_view value) {
  std::string s(tmpl);
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, value);
  return s;
}

// The node statement of the five top-entry views.
inline constexpr std::string_view kNodeSummary =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      "
    "Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '10000000*'       AND INODESTS.Q9ONLINE = "
    "'Y';             ";

// The node statement of the workload view.
inline constexpr std::string_view kNodeWlm =
    "SELECT   INODESTS.NODE,                     INODESTS.THRUNODE         FROM     Q9SRV.INODESTS            WHERE "
    "INODESTS.AFFINITIES LIKE '10000000*'      AND INODESTS.Q9ONLINE = 'Y'; ";

// The merge view's PlexHub selection, %s = affinity prefix.
inline constexpr std::string_view kNodePlexHubTemplate =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      "
    "Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '%s*'             AND INODESTS.Q9ONLINE = "
    "'Y';             ";

// The merge view's selection of individual systems.
inline constexpr std::string_view kNodeW =
    "SELECT    INODESTS.NODE ,                                    INODESTS.THRUNODE                        FROM      "
    "Q9SRV.INODESTS                           WHERE     SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"        AND "
    "INODESTS.Q9ONLINE = 'Y';               ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopCf =
    "SELECT    MCFSTRCT.ORIGINNODE ,               MCFSTRCT.STRUCTNAME ,               MCFSTRCT.CFSYSTEM   ,           "
    "    MCFSTRCT.PRBLMUSERS ,               MCFSTRCT.TOTALUSERS       FROM      RZ4.MCFSTRCT              AT        "
    "(\"%s\")                  ORDER BY  MCFSTRCT.PRBLMUSERS DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopGrs =
    "SELECT    VGRS_TABLE.ORIGINNODE ,               VGRS_TABLE.GRSMVSNAME ,               VGRS_TABLE.GRSACRSPTM ,     "
    "          VGRS_TABLE.GRSEXRSPTM ,               VGRS_TABLE.GRSRESMIL        FROM      RZ4.VGRS_TABLE              "
    "AT        (\"%s\")                    ORDER BY  VGRS_TABLE.GRSACRSPTM DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopEnq =
    "SELECT    MGLBLENQ.ORIGINNODE ,               MGLBLENQ.MAXWAITTM  ,               MGLBLENQ.MAJORNAME  ,           "
    "    MGLBLENQ.MINORNAME  ,               MGLBLENQ.WAITTASKCT       FROM      RZ4.MGLBLENQ              AT        "
    "(\"%s\")                  ORDER BY  MGLBLENQ.MAXWAITTM DESC;  ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopDasd =
    "SELECT    MDASD_SYS.ORIGINNODE ,              MDASD_SYS.GROUPNAME  ,              MDASD_SYS.HICONTNDX  ,          "
    "    MDASD_SYS.HICONDXVOL ,              MDASD_SYS.AVGCONTNDX      FROM      RZ4.MDASD_SYS             AT        "
    "(\"%s\")                  ORDER BY  MDASD_SYS.HICONTNDX DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopXcf =
    "SELECT    XCF_GROUP.ORIGINNODE ,              XCF_GROUP.GRP_NAME   ,              XCF_GROUP.MEMBERCT   ,          "
    "    XCF_GROUP.PROBCT          FROM      RZ4.XCF_GROUP             AT        (\"%s\")                  ORDER BY  "
    "XCF_GROUP.PROBCT DESC;    ";

// Workload source statement, %s = through-node.
inline constexpr std::string_view kWlm =
    "SELECT   MSRVCLS.ORIGINNODE ,               MSRVCLS.CLSNAME ,                  MSRVCLS.PERHINDX ,                 "
    "MSRVCLS.PERHACT ,                  MSRVCLS.PERGOAL ,                  MSRVCLS.PERGIMP ,                  "
    "MSRVCLS.PERGLTYP ,                 MSRVCLS.PERUNIT           FROM     RZ4.MSRVCLS               AT       (\"%s\") "
    "                 WHERE MSRVCLS.PERIODNUM = 0X0001   ORDER BY MSRVCLS.PERHINDX DESC;    ";

// Enqplex configuration statement (no semicolon), %s = through-node.
inline constexpr std::string_view kMxcfsys =
    "SELECT  MXCFSYS.SYS_NAME,              MXCFSYS.MON_INTVL,             MXCFSYS.OPR_INTVL,             "
    "MXCFSYS.STATUS,                MXCFSYS.MVSVERS,               MXCFSYS.ORIGINNODE,            MXCFSYS.ENQPLEX      "
    "  FROM    RZ4.MXCFSYS            AT      (\"%s\")               ";

// Phase I select list.
inline constexpr std::string_view kMglblenqSelect =
    "SELECT    MGLBLENQ.MAJORNAME,                 MGLBLENQ.MINORNAME,                 MGLBLENQ.OWNTASKCT,             "
    "    MGLBLENQ.WAITTASKCT,                MGLBLENQ.MAXWAITTM,                 MGLBLENQ.OWNINGAS,                  "
    "MGLBLENQ.WAITINGAS,                 MGLBLENQ.SYSNAME,                   MGLBLENQ.SWAPPED,                   "
    "MGLBLENQ.TYPE,                      MGLBLENQ.ASID,                      MGLBLENQ.WAITTIME,                  "
    "MGLBLENQ.REPORT,                    MGLBLENQ.ORIGINNODE,                MGLBLENQ.ENQPFLAG         ";

// Phase I FROM clause.
inline constexpr std::string_view kMglblenqFrom = "FROM      RZ4.MGLBLENQ              ";

// Phase I AT clause template.
inline constexpr std::string_view kMglblenqAt = "AT        (\"%s\")                  ";

// Phase II prefix, %s = 32-character through-node.
inline constexpr std::string_view kEnqStuffPrefix =
    " SELECT ENQ_RESRC.MAJOR_NAME,  ENQ_RESRC.MINOR_NAME,  ENQ_TASKS.STATUS,  ENQ_TASKS.JOBNAME,  ENQ_TASKS.SWAPPED,  "
    "ENQ_TASKS.TYPE,  ENQ_TASKS.ASID,  ENQ_TASKS.SYSNAME,  ENQ_TASKS.WAIT_TIME,  ENQ_TASKS.ENQPFLAG  FROM "
    "RZ4.ENQ_RESRC,  RZ4.ENQ_TASKS  AT (\"%s\")  WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB  AND  ( ";

// Phase II closing text.
inline constexpr std::string_view kEnqStuffClose = " )  AND  SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", 4) ;";

// ---- the statements as sent, filled ----------------------------------------

// A THRUNODE field as the views put it in AT: all 32 characters.
inline const std::string kNode32 = "PLEXHUB1:HUB                    ";

// One statement a view sends, with the select list it must yield, its AT
// node (null: none) and its number of request options.
struct ViewCase {
  const char* name;
  std::string text;
  std::vector<const char*> columns;
  const char* node;  // null: no AT
  size_t options;
};

inline std::string mglblenq(const std::string& where) {
  return std::string(kMglblenqSelect) + std::string(kMglblenqFrom) + fill(kMglblenqAt, kNode32) + where + ";";
}

inline const std::string kEnqStuff =
    fill(kEnqStuffPrefix, kNode32) +
    "( ENQ_RESRC.MAJOR_NAME = 'SYSDSN  ' AND ENQ_RESRC.MINOR_NAME = 'SYS1.LINKLIB' ) " +
    "OR ( ENQ_RESRC.MAJOR_NAME = 'O''K    ' AND ENQ_RESRC.MINOR_NAME = 'IT''S' ) " + std::string(kEnqStuffClose);

inline std::vector<ViewCase> viewCases() {
  const std::vector<const char*> node = {"NODE", "THRUNODE"};
  const std::vector<const char*> mglblenqCols = {"MAJORNAME", "MINORNAME", "OWNTASKCT", "WAITTASKCT", "MAXWAITTM",
                                                 "OWNINGAS",  "WAITINGAS", "SYSNAME",   "SWAPPED",    "TYPE",
                                                 "ASID",      "WAITTIME",  "REPORT",    "ORIGINNODE", "ENQPFLAG"};
  return {
      {"summary node statement", std::string(kNodeSummary), node, nullptr, 0},
      {"workload node statement", std::string(kNodeWlm), node, nullptr, 0},
      {"PlexHub selection", fill(kNodePlexHubTemplate, "10000000"), node, nullptr, 0},
      {"W selection", std::string(kNodeW), node, nullptr, 0},
      {"MCFSTRCT",
       fill(kTopCf, kNode32),
       {"ORIGINNODE", "STRUCTNAME", "CFSYSTEM", "PRBLMUSERS", "TOTALUSERS"},
       "PLEXHUB1:HUB",
       0},
      {"VGRS_TABLE",
       fill(kTopGrs, kNode32),
       {"ORIGINNODE", "GRSMVSNAME", "GRSACRSPTM", "GRSEXRSPTM", "GRSRESMIL"},
       "PLEXHUB1:HUB",
       0},
      {"MGLBLENQ top",
       fill(kTopEnq, kNode32),
       {"ORIGINNODE", "MAXWAITTM", "MAJORNAME", "MINORNAME", "WAITTASKCT"},
       "PLEXHUB1:HUB",
       0},
      {"MDASD_SYS",
       fill(kTopDasd, kNode32),
       {"ORIGINNODE", "GROUPNAME", "HICONTNDX", "HICONDXVOL", "AVGCONTNDX"},
       "PLEXHUB1:HUB",
       0},
      {"XCF_GROUP", fill(kTopXcf, kNode32), {"ORIGINNODE", "GRP_NAME", "MEMBERCT", "PROBCT"}, "PLEXHUB1:HUB", 0},
      {"MSRVCLS",
       fill(kWlm, kNode32),
       {"ORIGINNODE", "CLSNAME", "PERHINDX", "PERHACT", "PERGOAL", "PERGIMP", "PERGLTYP", "PERUNIT"},
       "PLEXHUB1:HUB",
       0},
      {"MXCFSYS",
       fill(kMxcfsys, kNode32),
       {"SYS_NAME", "MON_INTVL", "OPR_INTVL", "STATUS", "MVSVERS", "ORIGINNODE", "ENQPLEX"},
       "PLEXHUB1:HUB",
       0},
      {"MGLBLENQ report", mglblenq(""), mglblenqCols, "PLEXHUB1:HUB", 0},
      {"MGLBLENQ detail", mglblenq("WHERE MGLBLENQ.MAJORNAME = 'O''NEIL ' AND MGLBLENQ.MINORNAME = 'A''''B'"),
       mglblenqCols, "PLEXHUB1:HUB", 0},
      {"ENQ_RESRC join ENQ_TASKS",
       kEnqStuff,
       {"MAJOR_NAME", "MINOR_NAME", "STATUS", "JOBNAME", "SWAPPED", "TYPE", "ASID", "SYSNAME", "WAIT_TIME", "ENQPFLAG"},
       "PLEXHUB1:HUB",
       1},
  };
}

}  // namespace hub::dialect::test
