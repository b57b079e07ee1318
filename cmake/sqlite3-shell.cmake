# Tests that load the hubviews extension into Debian's sqlite3 shell.
find_program(SQLITE3_SHELL sqlite3)

# The shell itself is not instrumented: under the sanitizers their runtimes
# must be in the process before the extension is.
function(hub_shell_test_environment test)
  if(NOT HUB_SANITIZE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _asan
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _ubsan
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "LD_PRELOAD=${_asan} ${_ubsan};ASAN_OPTIONS=detect_leaks=0")
endfunction()
