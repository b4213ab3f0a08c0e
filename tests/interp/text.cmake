# Tests of the G-code and HPGL readers and the program error messages.
vantrel_test(test_interp_text LABEL interp
  SOURCES progerror_test.cpp gcode_lexer_test.cpp gcode_apply_test.cpp gcode_read_test.cpp
          hpgl_parser_test.cpp
  LIBS interp_text)

# Fuzz targets of the readers (libFuzzer, clang only): configure a separate
# tree with CC=clang CXX=clang++ -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON and run
# e.g. build-fuzz/fuzz/gcode_fuzz -max_total_time=300.
option(VANTREL_FUZZ "Build the libFuzzer targets of the program readers" OFF)
if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang (libFuzzer)")
  endif()
  target_compile_options(interp_text PRIVATE -fsanitize=fuzzer-no-link)
  foreach(name gcode_fuzz hpgl_fuzz)
    add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE interp_text)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endif()
