// view_statements.h - the statement texts the views send, byte for byte
// (runs of blanks and trailing blanks included), with `%s` where a view puts
// a through-node name or an affinity prefix.
#pragma once

#include <string>
#include <string_view>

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
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '10000000*'       AND INODESTS.Q9ONLINE = 'Y';             ";

// The node statement of the workload view.
inline constexpr std::string_view kNodeWlm =
    "SELECT   INODESTS.NODE,                     INODESTS.THRUNODE         FROM     Q9SRV.INODESTS            WHERE INODESTS.AFFINITIES LIKE '10000000*'      AND INODESTS.Q9ONLINE = 'Y'; ";

// The merge view's PlexHub selection, %s = affinity prefix.
inline constexpr std::string_view kNodePlexHubTemplate =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '%s*'             AND INODESTS.Q9ONLINE = 'Y';             ";

// The merge view's selection of individual systems.
inline constexpr std::string_view kNodeW =
    "SELECT    INODESTS.NODE ,                                    INODESTS.THRUNODE                        FROM      Q9SRV.INODESTS                           WHERE     SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"        AND INODESTS.Q9ONLINE = 'Y';               ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopCf =
    "SELECT    MCFSTRCT.ORIGINNODE ,               MCFSTRCT.STRUCTNAME ,               MCFSTRCT.CFSYSTEM   ,               MCFSTRCT.PRBLMUSERS ,               MCFSTRCT.TOTALUSERS       FROM      RZ4.MCFSTRCT              AT        (\"%s\")                  ORDER BY  MCFSTRCT.PRBLMUSERS DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopGrs =
    "SELECT    VGRS_TABLE.ORIGINNODE ,               VGRS_TABLE.GRSMVSNAME ,               VGRS_TABLE.GRSACRSPTM ,               VGRS_TABLE.GRSEXRSPTM ,               VGRS_TABLE.GRSRESMIL        FROM      RZ4.VGRS_TABLE              AT        (\"%s\")                    ORDER BY  VGRS_TABLE.GRSACRSPTM DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopEnq =
    "SELECT    MGLBLENQ.ORIGINNODE ,               MGLBLENQ.MAXWAITTM  ,               MGLBLENQ.MAJORNAME  ,               MGLBLENQ.MINORNAME  ,               MGLBLENQ.WAITTASKCT       FROM      RZ4.MGLBLENQ              AT        (\"%s\")                  ORDER BY  MGLBLENQ.MAXWAITTM DESC;  ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopDasd =
    "SELECT    MDASD_SYS.ORIGINNODE ,              MDASD_SYS.GROUPNAME  ,              MDASD_SYS.HICONTNDX  ,              MDASD_SYS.HICONDXVOL ,              MDASD_SYS.AVGCONTNDX      FROM      RZ4.MDASD_SYS             AT        (\"%s\")                  ORDER BY  MDASD_SYS.HICONTNDX DESC; ";

// Top-entry source statement, %s = through-node.
inline constexpr std::string_view kTopXcf =
    "SELECT    XCF_GROUP.ORIGINNODE ,              XCF_GROUP.GRP_NAME   ,              XCF_GROUP.MEMBERCT   ,              XCF_GROUP.PROBCT          FROM      RZ4.XCF_GROUP             AT        (\"%s\")                  ORDER BY  XCF_GROUP.PROBCT DESC;    ";

// Workload source statement, %s = through-node.
inline constexpr std::string_view kWlm =
    "SELECT   MSRVCLS.ORIGINNODE ,               MSRVCLS.CLSNAME ,                  MSRVCLS.PERHINDX ,                 MSRVCLS.PERHACT ,                  MSRVCLS.PERGOAL ,                  MSRVCLS.PERGIMP ,                  MSRVCLS.PERGLTYP ,                 MSRVCLS.PERUNIT           FROM     RZ4.MSRVCLS               AT       (\"%s\")                  WHERE MSRVCLS.PERIODNUM = 0X0001   ORDER BY MSRVCLS.PERHINDX DESC;    ";

// Enqplex configuration statement (no semicolon), %s = through-node.
inline constexpr std::string_view kMxcfsys =
    "SELECT  MXCFSYS.SYS_NAME,              MXCFSYS.MON_INTVL,             MXCFSYS.OPR_INTVL,             MXCFSYS.STATUS,                MXCFSYS.MVSVERS,               MXCFSYS.ORIGINNODE,            MXCFSYS.ENQPLEX        FROM    RZ4.MXCFSYS            AT      (\"%s\")               ";

// Phase I select list.
inline constexpr std::string_view kMglblenqSelect =
    "SELECT    MGLBLENQ.MAJORNAME,                 MGLBLENQ.MINORNAME,                 MGLBLENQ.OWNTASKCT,                 MGLBLENQ.WAITTASKCT,                MGLBLENQ.MAXWAITTM,                 MGLBLENQ.OWNINGAS,                  MGLBLENQ.WAITINGAS,                 MGLBLENQ.SYSNAME,                   MGLBLENQ.SWAPPED,                   MGLBLENQ.TYPE,                      MGLBLENQ.ASID,                      MGLBLENQ.WAITTIME,                  MGLBLENQ.REPORT,                    MGLBLENQ.ORIGINNODE,                MGLBLENQ.ENQPFLAG         ";

// Phase I FROM clause.
inline constexpr std::string_view kMglblenqFrom =
    "FROM      RZ4.MGLBLENQ              ";

// Phase I AT clause template.
inline constexpr std::string_view kMglblenqAt =
    "AT        (\"%s\")                  ";

// Phase II prefix, %s = 32-character through-node.
inline constexpr std::string_view kEnqStuffPrefix =
    " SELECT ENQ_RESRC.MAJOR_NAME,  ENQ_RESRC.MINOR_NAME,  ENQ_TASKS.STATUS,  ENQ_TASKS.JOBNAME,  ENQ_TASKS.SWAPPED,  ENQ_TASKS.TYPE,  ENQ_TASKS.ASID,  ENQ_TASKS.SYSNAME,  ENQ_TASKS.WAIT_TIME,  ENQ_TASKS.ENQPFLAG  FROM RZ4.ENQ_RESRC,  RZ4.ENQ_TASKS  AT (\"%s\")  WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB  AND  ( ";

// Phase II closing text.
inline constexpr std::string_view kEnqStuffClose =
    " )  AND  SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", 4) ;";

}  // namespace hub::dialect::test
