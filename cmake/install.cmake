# Installation: cmake --install build --prefix P puts
#   P/bin                 hubsql, hubgen
#   P/lib                 the host libraries (trclib, svclib, dsqbase, dsqreq) and
#                         the data server (libhubserver)
#   P/lib/hubviews        the seven deliverables and the extension libhubviews
#   P/include/hub         the headers a view developer needs
#   P/share/hubviews      schema.sql and examples/ (the demo hub)
#   P/share/man/man1      hubsql.1, hubgen.1
#   P/lib/cmake/HubViews  the package for find_package(HubViews)
#   P/lib/pkgconfig       hubviews.pc
# Every path an installed program follows is relative to itself, so the
# installation works wherever it is moved.  The build tree holds the demo hub
# at the same place relative to bin/.
include(CMakePackageConfigHelpers)

# Every example hub the README's tours open (one list for the build tree and
# the installation).
set(_hub_examples demo-hub.sql first-hub.sql deadlock-hub.sql)
foreach(example ${_hub_examples})
  configure_file(${CMAKE_SOURCE_DIR}/examples/${example} ${CMAKE_BINARY_DIR}/${HUB_INSTALL_DATADIR}/examples/${example}
                 COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/hub/schema.sql ${CMAKE_BINARY_DIR}/${HUB_INSTALL_DATADIR}/schema.sql COPYONLY)

get_property(_hub_units GLOBAL PROPERTY HUB_DELIVERABLES)
if(TARGET hubweb)
  list(APPEND _hub_units hubweb)  # opened by hubsql --serve from the views' folder
endif()
set(_hub_host_libs trclib svclib dsqbase dsqreq)

if(NOT WIN32 AND NOT APPLE)
  file(RELATIVE_PATH _bin_to_lib /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH _views_to_lib /p/${HUB_INSTALL_VIEWSDIR} /p/${CMAKE_INSTALL_LIBDIR})
  # The build tree's run paths are the installed ones, each led by $ORIGIN
  # (where everything lies in the build tree; in an installation it is the
  # programs' or the views' own folder).  A build run path of its own would
  # be rewritten in place at install, and CMake pads such a path with empty
  # elements, which the loader reads as the current directory.
  set_target_properties(hubsql hubgen PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${_bin_to_lib}")
  set_target_properties(${_hub_host_libs} hub_server PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(${_hub_units} hubviews PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${_views_to_lib}")
  set_target_properties(hubsql hubgen ${_hub_host_libs} hub_server ${_hub_units} hubviews PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()

install(TARGETS hubsql hubgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${_hub_host_libs} hub_public_headers EXPORT HubViewsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # libhubserver.so, the one data server of hubsql, libhubweb and libhubviews
  # (linked into hubsql.exe on Windows).
  install(TARGETS hub_server LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS ${_hub_units} hubviews
        LIBRARY DESTINATION ${HUB_INSTALL_VIEWSDIR}
        RUNTIME DESTINATION ${HUB_INSTALL_VIEWSDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/hub/include/hub DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/hub/schema.sql DESTINATION ${HUB_INSTALL_DATADIR})
list(TRANSFORM _hub_examples PREPEND ${CMAKE_SOURCE_DIR}/examples/ OUTPUT_VARIABLE _hub_example_files)
install(FILES ${_hub_example_files} DESTINATION ${HUB_INSTALL_DATADIR}/examples)
# The man pages, made from the programs' tables at build time (hub/cli,
# tools/hubgen); a cross build cannot run their makers.
if(NOT CMAKE_CROSSCOMPILING)
  install(FILES ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1/hubsql.1 ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1/hubgen.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# find_package(HubViews): HubViews::headers, HubViews::trclib, ::svclib,
# ::dsqbase, ::dsqreq.
set(_hub_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/HubViews)
install(EXPORT HubViewsTargets NAMESPACE HubViews:: DESTINATION ${_hub_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/HubViewsConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/HubViewsConfig.cmake INSTALL_DESTINATION ${_hub_cmake_dir}
                              PATH_VARS HUB_INSTALL_VIEWSDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/HubViewsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/HubViewsConfig.cmake ${CMAKE_BINARY_DIR}/package/HubViewsConfigVersion.cmake
        DESTINATION ${_hub_cmake_dir})

# pkg-config: the prefix is found from the file's own place.
set(_hub_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH HUB_PC_TO_PREFIX /p/${_hub_pc_dir} /p)
string(REGEX REPLACE "/$" "" HUB_PC_TO_PREFIX "${HUB_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/hubviews.pc.in ${CMAKE_BINARY_DIR}/package/hubviews.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/hubviews.pc DESTINATION ${_hub_pc_dir})
