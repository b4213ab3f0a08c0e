# view_redraw: how fast the toolpath view buffers, maps and redraws a large
# path (a CLI timed by hand, not a Google Benchmark program).
if(TARGET view)
  add_executable(view_redraw ${CMAKE_CURRENT_LIST_DIR}/view_redraw.cpp)
  target_link_libraries(view_redraw PRIVATE view)
  set_target_properties(view_redraw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
