# The monitor's benchmark builds the main frame on the simulated machine.
if(TARGET monitor_bench AND TARGET app_ui)
  target_link_libraries(monitor_bench PRIVATE app_ui)
endif()
# The memory of repeated program runs: the frame on the simulated machine
# runs the example programs.
if(TARGET runmemory_bench AND TARGET app_ui)
  target_link_libraries(runmemory_bench PRIVATE app_ui)
  target_compile_definitions(runmemory_bench PRIVATE VANTREL_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
endif()
# F8 in the whole program: the frame on the simulated machine simulates the
# generated program.
if(TARGET simframe_bench AND TARGET app_ui)
  target_link_libraries(simframe_bench PRIVATE app_ui)
endif()
