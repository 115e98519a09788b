# The zvdb tool: its storage-level commands, its commands on the table cursor
# and its shell driven in-process, and the built tool run as a program (exit
# codes, terminal detection). Natively the filter and find answers are also
# compared with SQLite's on the same rows.
set(zvdb_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/zvdb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zvdb_records_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zvdb_process_test.cpp)
set(zvdb_test_libs velmorak_database velmorak_zvdb)
if(NOT WIN32)
  find_package(SQLite3)
  if(SQLite3_FOUND)
    list(APPEND zvdb_test_sources ${CMAKE_CURRENT_LIST_DIR}/zvdb_sqlite_test.cpp)
    list(APPEND zvdb_test_libs SQLite::SQLite3)
  endif()
endif()
velmorak_add_test(NAME zvdb_tests SOURCES ${zvdb_test_sources} LIBS ${zvdb_test_libs})
target_compile_definitions(zvdb_tests PRIVATE ZVDB_EXE="$<TARGET_FILE:zvdb>")
add_dependencies(zvdb_tests zvdb)
