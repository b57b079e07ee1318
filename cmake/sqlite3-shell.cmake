# Tests that load the hubviews extension into Debian's sqlite3 shell.
include_guard(GLOBAL)
find_program(SQLITE3_SHELL sqlite3)
if(NOT SQLITE3_SHELL AND NOT WIN32)
  message(STATUS "sqlite3 shell not found: the tests of the extension in it are left out (apt-get install sqlite3)")
endif()

# Programs that are not instrumented (the sqlite3 shell, python3): under the
# sanitizers their runtimes must be in the process before the extension is.
# Sets `out` to the libraries to preload, or to nothing.
function(hub_sanitizer_preload out)
  set(_preload "")
  if(HUB_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _asan
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _ubsan
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_preload "${_asan} ${_ubsan}")
  endif()
  set(${out} "${_preload}" PARENT_SCOPE)
endfunction()

function(hub_shell_test_environment test)
  hub_sanitizer_preload(_preload)
  if(_preload)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "LD_PRELOAD=${_preload};ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()
