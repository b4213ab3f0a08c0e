# The system log: reporting an event while the file is written behind.
if(TARGET log_bench AND TARGET files_core)
  target_link_libraries(log_bench PRIVATE files_core)
endif()
