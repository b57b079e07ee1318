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
# folder that holds only those headers: never all of /usr/include.
set(HUB_HEADER_ONLY_INCLUDE "" CACHE PATH "Folder holding only the CLI/ and nlohmann/ headers")
if(HUB_HEADER_ONLY_INCLUDE)
  include_directories(SYSTEM ${HUB_HEADER_ONLY_INCLUDE})
endif()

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
