# The selecting half of the table cursor: filters on the cursor, FindFirst
# to FindLast, Locate and Lookup, ranges and master/detail through a real
# data source.
velmorak_add_test(NAME search_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_test.cpp
  LIBS velmorak_database velmorak_zvdb_creator)
