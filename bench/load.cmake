# prescan: throughput of the text pre-scan of program loading (a CLI timed
# by hand, not a Google Benchmark program).
if(TARGET interp_core)
  add_executable(prescan ${CMAKE_CURRENT_LIST_DIR}/prescan.cpp)
  target_link_libraries(prescan PRIVATE interp_core)
  set_target_properties(prescan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
