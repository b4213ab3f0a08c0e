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

# Fuzz targets, one a reader: built only when asked, with clang's libFuzzer
# (configure with CC=clang CXX=clang++ -DVANTREL_FUZZ=ON). Run by hand, e.g.
# build/tests/fuzz_eng550 -max_total_time=60
option(VANTREL_FUZZ "Build the fuzz targets (needs clang)" OFF)
if(VANTREL_FUZZ)
  foreach(reader 518 519 520 stream 550)
    add_executable(fuzz_eng${reader} ${ENG_TEST_DIR}/eng_fuzz.cpp)
    target_compile_definitions(fuzz_eng${reader} PRIVATE ENG_FUZZ_READER_${reader}=1)
    target_compile_options(fuzz_eng${reader} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_eng${reader} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_eng${reader} PRIVATE interp_eng)
    set_target_properties(fuzz_eng${reader} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
endif()
