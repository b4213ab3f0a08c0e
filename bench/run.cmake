# The monitor's benchmark builds the main frame on the simulated machine.
if(TARGET monitor_bench AND TARGET app_ui)
  target_link_libraries(monitor_bench PRIVATE app_ui)
endif()
