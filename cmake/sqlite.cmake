# SQLite for the platform: Debian's libsqlite3-dev natively; for a cross build
# HUB_SQLITE_AMALGAMATION names a folder holding sqlite3.c and sqlite3.h.
set(HUB_SQLITE_AMALGAMATION "" CACHE PATH "Folder with sqlite3.c/sqlite3.h to compile SQLite from")
if(HUB_SQLITE_AMALGAMATION)
  add_library(hub_sqlite3 STATIC ${HUB_SQLITE_AMALGAMATION}/sqlite3.c)
  target_include_directories(hub_sqlite3 PUBLIC ${HUB_SQLITE_AMALGAMATION})
  target_compile_definitions(hub_sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION=0)
else()
  find_package(SQLite3 REQUIRED)
  add_library(hub_sqlite3 INTERFACE)
  target_link_libraries(hub_sqlite3 INTERFACE SQLite::SQLite3)
endif()
