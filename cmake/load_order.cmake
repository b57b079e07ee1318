# hub_libraries_first(TARGET): the program's first libraries, in the order
# the loader searches them for a symbol, are libstdc++ and SQLite.  Nearly
# every lookup at start (about 3,300 of 3,600 for hubsql) is one of those two
# libraries' own symbols: with them first, each lookup stops at the second
# library it tries instead of the fifth, a twentieth of hubsql's start-up.
# Which definition a symbol binds to is unchanged (the program's own still
# comes first).  Left out where a sanitizer's runtime must lead the list and
# where SQLite is compiled in.
function(hub_libraries_first target)
  if(WIN32 OR HUB_SANITIZE OR HUB_SANITIZE_THREAD OR HUB_FUZZ OR HUB_SQLITE_AMALGAMATION)
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" -lstdc++ ${SQLite3_LIBRARIES}
                      "LINKER:--pop-state")
endfunction()
