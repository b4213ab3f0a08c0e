# Tests of the G-code and HPGL readers and the program error messages.
vantrel_test(test_interp_text LABEL interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/progerror_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gcode_lexer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gcode_apply_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gcode_read_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hpgl_parser_test.cpp
  LIBS interp_text)

# Fuzz targets of the text readers (see vantrel_fuzz_target).
foreach(reader gcode hpgl)
  vantrel_fuzz_target(${reader} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${reader}_fuzz.cpp LIBS interp_text)
endforeach()
