# Fuzzing with clang's libFuzzer, in a tree of its own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON
# With the option on, every library of the project is compiled with the
# fuzzer's coverage instrumentation, so a fuzz target sees the branches of
# all the code it drives, not only its own file. The targets themselves are
# declared with vantrel_fuzz_target (tests/CMakeLists.txt); in the normal
# build each of them is a plain test of its seed cases (label fuzzcases).
option(VANTREL_FUZZ "Build the libFuzzer fuzz targets (needs clang)" OFF)
if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang and clang++ (libFuzzer): CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A fuzzing tree may also shrink the program readers' read buffers and the
# pre-scan's record spacing to tens of bytes (interp/readersizes.h), so that
# inputs of a few kilobytes cross every refill; the unit tests that pin the
# real sizes do not hold in such a tree, its fuzz targets and their seed
# cases (label fuzzcases) do.
option(VANTREL_SMALL_BUFFERS "Shrink the program readers' buffers to tens of bytes (fuzzing trees only)" OFF)
if(VANTREL_SMALL_BUFFERS)
  if(NOT VANTREL_FUZZ)
    message(FATAL_ERROR "VANTREL_SMALL_BUFFERS is for fuzzing trees (VANTREL_FUZZ=ON)")
  endif()
  add_compile_definitions(VANTREL_SMALL_BUFFERS=1)
endif()
