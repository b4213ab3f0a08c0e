# simrun: how fast the simulated machine runs a program against its own
# clock (a CLI timed by hand, not a Google Benchmark program).
if(TARGET simmachine AND TARGET control)
  add_executable(simrun ${CMAKE_CURRENT_LIST_DIR}/simrun.cpp)
  target_link_libraries(simrun PRIVATE simmachine control)
  set_target_properties(simrun PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
