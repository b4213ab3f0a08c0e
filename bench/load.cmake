# prescan: throughput of the text pre-scan of program loading (a CLI timed
# by hand, not a Google Benchmark program).
if(TARGET interp_core)
  add_executable(prescan ${CMAKE_CURRENT_LIST_DIR}/prescan.cpp)
  target_link_libraries(prescan PRIVATE interp_core)
  # It is timed as a whole process beside small system tools: the ENG
  # readers' libraries (libcrypto above all, thousands of relocations at
  # every start) are linked in statically where their archives exist, so
  # that its start-up is what the scan itself needs.
  find_library(VANTREL_CRYPTO_ARCHIVE libcrypto.a)
  find_library(VANTREL_LZMA_ARCHIVE liblzma.a)
  if(VANTREL_CRYPTO_ARCHIVE AND VANTREL_LZMA_ARCHIVE)
    target_link_libraries(prescan PRIVATE interp_eng ${VANTREL_CRYPTO_ARCHIVE} ${VANTREL_LZMA_ARCHIVE})
    target_link_options(prescan PRIVATE -Wl,--as-needed -static-libstdc++ -static-libgcc)
  endif()
  set_target_properties(prescan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
