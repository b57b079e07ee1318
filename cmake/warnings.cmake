add_library(hub_warnings INTERFACE)
target_compile_options(hub_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wno-format-nonliteral)
# GCC's uninitialised-use analysis misreads the address sanitizer's
# instrumentation of std::regex; the plain build keeps the warning.
if(HUB_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(hub_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
