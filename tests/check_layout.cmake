# The layout of the folders says who may include whom; this check holds the
# code to it, so that a layer turned upside down fails the tests instead of
# being found by a reader. Run as
#   cmake -DSOURCE_DIR=<repository root> -P check_layout.cmake
# With -DEXPECT_FAILURE=ON it instead makes a small tree that breaks each
# rule once and fails unless every breach is found (the check's own test).
cmake_minimum_required(VERSION 3.25)

# Each rule, its fields apart by " :: ": its name, the folders it covers (joined by ","; a folder's ui/
# subfolder is never covered), a pattern of the includes forbidden there,
# and why.
set(qt_free "platform/system,simmachine,driver,common,params,interp,control,launcher")
set(rules
  "qt-free :: ${qt_free} :: ^(Qt?[A-Za-z]*|Qt[A-Za-z]*/.*|(platform|common|params|interp)/ui/.*)$ :: needs no window, so it is tested and reused without a display"
  "below-the-pages :: ${qt_free} :: ^(app|screens|files|view)/ :: sits below the pages and the frame that use it"
  "pages-ask-the-core :: screens,files,view :: ^driver/ :: asks the control core to act, and only the core calls the driver")
# The message and key numbers of the window layer are plain constants.
set(allowed "platform/ui/wintypes.h")

function(check_tree root out_bad out_count)
  set(bad "")
  set(files_seen "")
  foreach(rule IN LISTS rules)
    string(REPLACE " :: " ";" parts "${rule}")
    list(GET parts 0 name)
    list(GET parts 1 folders)
    list(GET parts 2 forbidden)
    list(GET parts 3 why)
    string(REPLACE "," ";" folders "${folders}")
    foreach(folder IN LISTS folders)
      file(GLOB_RECURSE sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
      list(FILTER sources EXCLUDE REGEX "/${folder}/ui/")
      list(APPEND files_seen ${sources})
      foreach(src IN LISTS sources)
        file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
          string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
          set(inc "${CMAKE_MATCH_1}")
          if(NOT inc IN_LIST allowed AND inc MATCHES "${forbidden}")
            file(RELATIVE_PATH rel "${root}" "${src}")
            string(APPEND bad "  ${rel}: ${inc} (${name}: ${folder}/ ${why})\n")
          endif()
        endforeach()
        # A page that declared a driver function itself would pass the
        # include rule: its calls count too.
        if(name STREQUAL "pages-ask-the-core")
          file(STRINGS "${src}" calls REGEX "(^|[^A-Za-z0-9_])Drv[A-Z][A-Za-z0-9]*[ \t]*\\(")
          foreach(call IN LISTS calls)
            string(STRIP "${call}" call)
            file(RELATIVE_PATH rel "${root}" "${src}")
            string(APPEND bad "  ${rel}: calls the driver: ${call}\n")
          endforeach()
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files_seen)
  list(LENGTH files_seen count)
  set(${out_bad} "${bad}" PARENT_SCOPE)
  set(${out_count} "${count}" PARENT_SCOPE)
endfunction()

if(EXPECT_FAILURE)
  set(root "${WORK_DIR}/layout-breach")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/control/a.cpp" "#include <QString>\n")
  file(WRITE "${root}/params/b.h" "#include \"screens/dlghome.h\"\n")
  file(WRITE "${root}/screens/c.cpp" "#include \"driver/drv.h\"\n")
  file(WRITE "${root}/view/d.h" "  #  include <driver/drvrecords.h>\n")
  file(WRITE "${root}/common/e.cpp" "#include \"common/ui/afxmsgbox.h\"\n")
  # Allowed: the key numbers, a ui/ subfolder's own Qt, the core from a page.
  file(WRITE "${root}/control/f.h" "#include \"platform/ui/wintypes.h\"\n")
  file(WRITE "${root}/params/ui/g.cpp" "#include <QDialog>\n#include \"driver/drv.h\"\n")
  file(WRITE "${root}/screens/h.cpp" "#include \"control/axismotion.h\"\n#include <QWidget>\nint OnDrvReply(int);\n")
  file(WRITE "${root}/files/i.cpp" "void Reset() { DrvResetProgram(0); }\n")
  check_tree("${root}" bad count)
  string(REGEX MATCHALL "\n" lines "${bad}")
  list(LENGTH lines found)
  if(NOT found EQUAL 6)
    message(FATAL_ERROR "expected the 6 breaches of the sample tree, found ${found}:\n${bad}")
  endif()
  file(REMOVE_RECURSE "${root}")
  message(STATUS "the check finds every breach of the sample tree")
  return()
endif()

check_tree("${SOURCE_DIR}" bad count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found below ${SOURCE_DIR}")
endif()
if(bad)
  message(FATAL_ERROR "includes that turn the layers upside down:\n${bad}")
endif()
message(STATUS "${count} files checked, every include within the layout")
