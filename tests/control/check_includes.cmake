# The control core needs no window and sits below the screens: a file of
# control/ that includes a Qt header, a window-layer header other than the
# Qt-free message and key numbers, or anything of app/, screens/, files/ or
# view/ turns the layers upside down. Run as
#   cmake -DSOURCE_DIR=<repository root> -P check_includes.cmake
file(GLOB sources "${SOURCE_DIR}/control/*.h" "${SOURCE_DIR}/control/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources found in ${SOURCE_DIR}/control")
endif()
set(bad "")
foreach(src IN LISTS sources)
  file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
    set(inc "${CMAKE_MATCH_1}")
    if(inc STREQUAL "platform/ui/wintypes.h")
      continue()
    endif()
    if(inc MATCHES "^(Q|Qt)" OR inc MATCHES "^(app|screens|files|view|platform/ui|common/ui|params/ui)/")
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${src}")
      string(APPEND bad "  ${rel}: ${inc}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "control/ includes what lies above it:\n${bad}")
endif()
list(LENGTH sources count)
message(STATUS "control/: ${count} files, no include from above")
