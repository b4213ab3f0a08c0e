# simhash: a fingerprint (hash of every point handed out) and the CPU time
# of one simulation of the generated program, to check that a faster reader
# or planner keeps the path (a CLI run by hand).
if(TARGET control)
  add_executable(simhash ${CMAKE_CURRENT_LIST_DIR}/simhash.cpp)
  target_link_libraries(simhash PRIVATE control)
  set_target_properties(simhash PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
