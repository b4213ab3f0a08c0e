# Tests of the G-code and HPGL readers and the program error messages.
vantrel_test(test_interp_text LABEL interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/progerror_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gcode_lexer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gcode_apply_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gcode_read_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hpgl_parser_test.cpp
  LIBS interp_text)

# Fuzz targets of the text readers (libFuzzer, clang only), built only when
# asked: configure a separate tree with CC=clang CXX=clang++ -DVANTREL_FUZZ=ON
# -DVANTREL_SANITIZE=ON and run e.g. <tree>/tests/fuzz_gcode -max_total_time=300.
option(VANTREL_FUZZ "Build the fuzz targets (needs clang)" OFF)
if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang (libFuzzer)")
  endif()
  target_compile_options(interp_text PRIVATE -fsanitize=fuzzer-no-link)
  foreach(reader gcode hpgl)
    add_executable(fuzz_${reader} ${CMAKE_CURRENT_LIST_DIR}/${reader}_fuzz.cpp)
    target_link_libraries(fuzz_${reader} PRIVATE interp_text)
    target_compile_options(fuzz_${reader} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${reader} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${reader} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
endif()
