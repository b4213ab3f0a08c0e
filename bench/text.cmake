# gcode_read: throughput of the G-code reader over one program (a CLI timed
# by hand, not a Google Benchmark program).
add_executable(gcode_read ${CMAKE_CURRENT_SOURCE_DIR}/gcode_read.cpp)
target_link_libraries(gcode_read PRIVATE interp_text)
set_target_properties(gcode_read PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
