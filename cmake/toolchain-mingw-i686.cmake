# Cross build for Windows i386 with Debian's i686-w64-mingw32 compilers
# (g++-mingw-w64-i686).
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
#         -DHUB_SQLITE_AMALGAMATION=<folder with sqlite3.c and sqlite3.h> \
#         -DHUB_HEADER_ONLY_INCLUDE=<folder with just CLI/ and nlohmann/>
#
# The posix thread model is used so that the platform's <thread>/<mutex>
# work; its runtime is linked statically, so the programs and DLLs need
# nothing from the build machine besides each other.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(HUB_MINGW_TRIPLE i686-w64-mingw32)
set(HUB_MINGW_THREADS posix CACHE STRING "Thread model of the MinGW compilers (posix or win32)")

find_program(CMAKE_C_COMPILER NAMES ${HUB_MINGW_TRIPLE}-gcc-${HUB_MINGW_THREADS} ${HUB_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${HUB_MINGW_TRIPLE}-g++-${HUB_MINGW_THREADS} ${HUB_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${HUB_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${HUB_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${HUB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only packages of the build machine (CLI11, nlohmann-json), through a
# folder that holds only those headers: never all of /usr/include.  Their
# package configurations live under /usr/share, outside the target's root,
# so small ones naming that folder stand in for them.
set(HUB_HEADER_ONLY_INCLUDE "" CACHE PATH "Folder holding only the CLI/ and nlohmann/ headers")
function(hub_header_only_package package target version)
  # file(CONFIGURE) rewrites only on change, so the build does not
  # re-configure itself each time.
  set(dir ${CMAKE_BINARY_DIR}/cross-packages/${package})
  file(CONFIGURE OUTPUT ${dir}/${package}Config.cmake @ONLY CONTENT
       "if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${HUB_HEADER_ONLY_INCLUDE}\")
endif()
")
  file(CONFIGURE OUTPUT ${dir}/${package}ConfigVersion.cmake @ONLY CONTENT
       "set(PACKAGE_VERSION ${version})
if(PACKAGE_FIND_VERSION_MAJOR STREQUAL \"\" OR PACKAGE_FIND_VERSION_MAJOR EQUAL ${version})
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
")
  set(${package}_DIR ${dir} CACHE PATH "" FORCE)
endfunction()
if(HUB_HEADER_ONLY_INCLUDE)
  # Only the major version matters to the callers.
  file(STRINGS ${HUB_HEADER_ONLY_INCLUDE}/nlohmann/detail/abi_macros.hpp _hub_json_major
       REGEX "define NLOHMANN_JSON_VERSION_MAJOR")
  string(REGEX REPLACE ".*MAJOR[ \t]+([0-9]+).*" "\\1" _hub_json_major "${_hub_json_major}")
  hub_header_only_package(nlohmann_json nlohmann_json::nlohmann_json ${_hub_json_major})
  file(STRINGS ${HUB_HEADER_ONLY_INCLUDE}/CLI/Version.hpp _hub_cli_major REGEX "define CLI11_VERSION_MAJOR")
  string(REGEX REPLACE ".*MAJOR[ \t]+([0-9]+).*" "\\1" _hub_cli_major "${_hub_cli_major}")
  hub_header_only_package(CLI11 CLI11::CLI11 ${_hub_cli_major})
endif()

# GCC 12's i686 libstdc++ inlines std::string's operator+ into copies that
# its -Wrestrict analysis misreads as overlapping (sizes near 2^31); the
# warning says nothing about the code being compiled.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# The GNU runtimes (libgcc, libstdc++, winpthread) are linked into each
# program and DLL; only the system's DLLs (kernel32, msvcrt) stay imports.
# The project's own DLLs are linked through their import libraries by path,
# which -static leaves alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The test suite uses GoogleTest, which is not cross-built; the end-to-end
# cases run with the Windows hubsql under Wine instead.
set(HUB_BUILD_TESTS OFF CACHE BOOL "Build the test suite")
set(HUB_BUILD_BENCHMARKS OFF CACHE BOOL "Build the benchmarks")
