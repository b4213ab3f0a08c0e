# view_redraw: how fast the toolpath view buffers, maps and redraws a large
# path (a CLI timed by hand, not a Google Benchmark program).
if(TARGET view)
  add_executable(view_redraw ${CMAKE_CURRENT_LIST_DIR}/view_redraw.cpp)
  target_link_libraries(view_redraw PRIVATE view)
  set_target_properties(view_redraw PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
# simview: a simulation of the large generated program drawn into the
# toolpath view (Google Benchmark with its own main, which makes the Qt
# application the view's images need).
if(TARGET view AND TARGET control)
  add_executable(simview ${CMAKE_CURRENT_LIST_DIR}/simview.cpp)
  target_link_libraries(simview PRIVATE view control benchmark::benchmark)
  set_target_properties(simview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
