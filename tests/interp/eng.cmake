# Tests of the binary .eng readers (label eng). Program files are built by
# the tests with the test-side writer (eng_writer.h); none is committed.
set(ENG_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
vantrel_test(test_eng LABEL eng
  SOURCES ${ENG_TEST_DIR}/eng_format_test.cpp
          ${ENG_TEST_DIR}/eng_518_519_test.cpp
          ${ENG_TEST_DIR}/eng_520_test.cpp
          ${ENG_TEST_DIR}/eng_stream_test.cpp
          ${ENG_TEST_DIR}/eng_550_test.cpp
          ${ENG_TEST_DIR}/eng_damage_test.cpp
  LIBS interp_eng)

# Fuzz targets, one a reader (see vantrel_fuzz_target); they also run the
# array generator's converters and read resume points, hence interp_core.
foreach(reader 518 519 520 stream 550)
  vantrel_fuzz_target(eng${reader} SOURCES ${ENG_TEST_DIR}/eng_fuzz.cpp LIBS interp_core
    DEFINES ENG_FUZZ_READER_${reader}=1)
endforeach()
