# Tests of program loading: the pre-scans, the breakpoint index and tool
# list, program types and statistics, the array program generator.
vantrel_test(test_load LABEL load
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prescan_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arrayprogram_test.cpp
  LIBS interp_core)
vantrel_fuzz_target(prescan SOURCES ${CMAKE_CURRENT_LIST_DIR}/prescan_fuzz.cpp LIBS interp_core)
# Differential: the pre-scan's in-place scan against its line-by-line scan.
vantrel_fuzz_target(prescandiff SOURCES ${CMAKE_CURRENT_LIST_DIR}/prescandiff_fuzz.cpp LIBS interp_core)
# Loading through the main frame on the simulated machine.
if(TARGET app_ui)
  vantrel_test(test_load_frame LABEL load
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_frame_test.cpp
    LIBS app_ui simmachine)
endif()
# The fuzz program hands the G-code reader's read buffers out again instead
# of mapping a new one for every input (what the sanitizer still checks:
# prescan_fuzz_buffers.cpp). Its seed-case test does the same, so that the
# seed cases run through the same allocations as the fuzz program, in every
# tree and with every buffer size.
foreach(target fuzz_prescan fuzzcases_prescan)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/prescan_fuzz_buffers.cpp)
    target_link_options(${target} PRIVATE -Wl,--wrap=_ZnamRKSt9nothrow_t -Wl,--wrap=_ZdaPv)
  endif()
endforeach()
