# Tests of program loading: the pre-scans, the breakpoint index and tool
# list, program types and statistics, the array program generator.
vantrel_test(test_load LABEL load
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prescan_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arrayprogram_test.cpp
  LIBS interp_core)
