# Axitune's benchmark reads from the test drive on a pseudo-terminal.
if(TARGET axitune_bench AND TARGET servotool)
  target_sources(axitune_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/servotool/ptyslave.cpp)
  target_link_libraries(axitune_bench PRIVATE servotool)
endif()
