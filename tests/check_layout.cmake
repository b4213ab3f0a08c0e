# The layout of the folders says who may use whom; this check holds the code
# to it, so that a layer turned upside down fails the tests instead of being
# found by a reader. Run as
#   cmake -DSOURCE_DIR=<repository root> -P check_layout.cmake
# With -DEXPECT_FAILURE=ON it instead makes a small tree that breaks each
# rule and keeps each within it, and fails, naming what went wrong, unless
# every breach is found and nothing allowed is reported (the check's own test).
cmake_minimum_required(VERSION 3.25)

# Who may use whom. Each row, its fields apart by " :: ": a folder, what it
# may use besides itself (folders, "Qt", "modbus" for libmodbus), and why.
# A header of none of these (the C++ library, POSIX, OpenSSL, zlib, ...) is
# free to all.
# A folder's ui/ subfolder (common/ui, params/ui, ...) may use what its
# folder may, the ui/ subfolders of those, its own folder, Qt and
# platform/ui: it puts a window on its folder's code, and never opens a way
# round its folder's rules.
# view/, files/ and screens/ use one another in the order they are built:
# the operator screens come after the toolpath view and the file pages.
set(pages_use "control interp interp/ui params params/ui common common/ui platform/ui platform/system Qt")
set(rows
  "platform/system ::  :: is the ground: C++ and POSIX only"
  "platform/ui :: platform/system resources Qt :: is the window layer over Qt and the system services"
  "resources :: Qt :: holds the string tables and the bitmaps, drawn with Qt"
  "driver :: platform/system :: is the command layer to the machine and knows only the system services"
  "simmachine :: driver interp params platform/system :: is the machine behind the driver: it knows no core, page or frame"
  "common :: platform/system :: serves every subsystem, so it uses none of them"
  "params :: common platform/system :: knows the shared services only: no driver, reader or window"
  "interp :: params common platform/system :: reads and plans programs: it knows no driver, core or window"
  "control :: driver interp params common platform/system :: is the Qt-free core: never Qt, a page, the frame or the simulated machine"
  "view :: ${pages_use} :: is a page below the frame: it asks the control core to act and never calls the driver"
  "files :: ${pages_use} :: is a page below the frame: it asks the control core to act and never calls the driver"
  "screens :: view files ${pages_use} :: is a page below the frame: it asks the control core to act and never calls the driver"
  "app :: screens files view simmachine ${pages_use} :: is the frame of Vantrel: it uses all of Vantrel but the driver, which the control core talks to"
  "servotool :: platform/system platform/ui resources Qt modbus :: shares nothing with Vantrel but the platform"
  "launcher :: platform/system :: restarts Vantrel with the system services alone")
# Folders of the project that no product code may use.
set(not_product tests bench)

# The message and key numbers of the window layer are plain constants.
set(free_to_all "platform/ui/wintypes.h")

# Uses that break the rows above and are being moved away, one a line:
# "file -> include" (the header as the compiler finds it, from the tree's
# root), or "file -> Drv calls" for a file that uses the driver's functions
# itself. When a file no longer needs its line, the check
# says so: drop the line.
set(allowances)

# What each unit (a folder, or a folder's ui/ subfolder) may use, as
# may_<unit>, and why it may use no more, as why_<unit>.
set(folders "")
foreach(row IN LISTS rows)
  string(REPLACE " :: " ";" parts "${row}")
  list(GET parts 0 unit)
  list(GET parts 1 uses)
  list(GET parts 2 why)
  string(STRIP "${uses}" uses)
  string(REPLACE " " ";" uses "${uses}")
  set(may_${unit} "${uses}")
  set(why_${unit} "${why}")
  string(REGEX REPLACE "/.*" "" top "${unit}")
  list(APPEND folders ${top})
endforeach()
list(APPEND folders ${not_product})
list(REMOVE_DUPLICATES folders)

# Sets `unit` to the unit a path (a source or an include) belongs to: "Qt",
# "modbus", a folder such as "control" or "params/ui", or "" for a header
# that is not the project's.
macro(unit_of path)
  if("${path}" MATCHES "^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|q[a-z0-9_]*\\.h)$")
    set(unit Qt)
  elseif("${path}" MATCHES "^modbus(/|\\.h$)")
    set(unit modbus)
  elseif("${path}" MATCHES "^([a-z]+)/" AND CMAKE_MATCH_1 IN_LIST folders)
    string(REGEX MATCH "^(platform/[a-z]+|[a-z]+/ui|[a-z]+)/" unit "${path}")
    string(REGEX REPLACE "/$" "" unit "${unit}")
  else()
    set(unit "")
  endif()
endmacro()

# Works out may_<unit> and why_<unit> for a ui/ subfolder the rows do not name.
macro(derive_ui_unit ui_unit)
  if(NOT DEFINED may_${ui_unit})
    set(may_${ui_unit} "")
    set(why_${ui_unit} "has no row of its own: it uses nothing of the project")
    string(REGEX REPLACE "/ui$" "" base "${ui_unit}")
    if(NOT base STREQUAL "${ui_unit}" AND DEFINED why_${base})
      set(may_${ui_unit} ${base} ${may_${base}} Qt platform/ui)
      foreach(used IN LISTS may_${base})
        list(APPEND may_${ui_unit} ${used}/ui)
      endforeach()
      set(why_${ui_unit} "puts a window on ${base}/, which ${why_${base}}")
    endif()
  endif()
endmacro()

# Every suffix a C or C++ source or header goes by: a file is read by its
# suffix (in any letter case), not by the two the project happens to use.
set(code_suffixes .c .cc .cp .cpp .cxx .c++ .cppm .ccm .cxxm .ixx .mpp .h .hh .hp .hpp .hxx .h++ .inl .ipp .tpp
    .txx .inc)

# The lexemes of a source, as far as the check tells them apart: a string
# literal, a character literal, a line comment, a block comment, a run of
# anything else, one character left over.
set(literal_re "\"[^\"\\\\\n]*(\\\\.[^\"\\\\\n]*)*\"|'([^'\\\\\n]|\\\\.[^'\n]*)'")
set(lexeme_re "${literal_re}|//[^\n]*|/\\*[^*]*\\*+([^*/][^*]*\\*+)*/|[^\"'/]+|.")

# Sets `out` to `text` with its comments gone (a space each, as the
# compiler sees them) and its literals as they are. The text holds no ";",
# "[" or "]" (read_code), so that its lexemes pass through a list whole.
function(drop_comments text out)
  string(REGEX MATCHALL "${lexeme_re}" lexemes "${text}")
  list(TRANSFORM lexemes REPLACE "[^\n]+" " " REGEX "^/[/*].")
  list(JOIN lexemes "" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads a source as the compiler does as far as the check needs: lines
# ending in "\" joined to the next (a name may be split that way), and each
# raw string R"x(...)x" emptied, since the quotes and lines it may hold would
# mislead the literal pattern. An R" within a comment or a string opens none.
# ";", "[" and "]" become "," "(" and ")".
function(read_code file out)
  file(READ "${file}" rest)
  # None of these tells a header or a name apart; each would split the
  # lexemes' list.
  string(REPLACE ";" "," rest "${rest}")
  string(REPLACE "[" "(" rest "${rest}")
  string(REPLACE "]" ")" rest "${rest}")
  string(REPLACE "\\\r\n" "" rest "${rest}")
  string(REPLACE "\\\n" "" rest "${rest}")
  set(code "")
  while(TRUE)
    string(FIND "${rest}" "R\"" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + 2")
    string(SUBSTRING "${rest}" 0 ${at} head)
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(APPEND code "${head}")
    if(NOT code MATCHES "(^|[^A-Za-z0-9_])(u8|u|U|L)?R\"$" OR NOT rest MATCHES "^([^()\\\\ \t\n\"]*)\\(")
      continue()
    endif()
    set(close ")${CMAKE_MATCH_1}\"")
    drop_comments("${code}" seen)
    string(FIND "${rest}" "${close}" end)
    if(NOT seen MATCHES "R\"$" OR end EQUAL -1)
      continue()
    endif()
    string(LENGTH "${close}" length)
    math(EXPR end "${end} + ${length}")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(APPEND code "\"")
  endwhile()
  set(${out} "${code}${rest}" PARENT_SCOPE)
endfunction()

# Sets `out` to the functions the driver's command layer declares: each name
# Drv... that its header follows with "(", but for its record types (a
# record with a constructor is still a record).
function(driver_functions root out)
  set(header "${root}/driver/drv.h")
  if(NOT EXISTS "${header}")
    message(FATAL_ERROR "no ${header}: the check cannot tell the driver's functions")
  endif()
  read_code("${header}" code)
  drop_comments("${code}" code)
  string(REGEX REPLACE "${literal_re}" "\"\"" code "${code}")
  string(REGEX MATCHALL "Drv[A-Za-z0-9_]*[ \t\r\n]*\\(" names "${code}")
  list(TRANSFORM names REPLACE "[ \t\r\n]*\\($" "")
  string(REGEX MATCHALL "(struct|class|union|enum)[ \t\r\n]+((struct|class)[ \t\r\n]+)?Drv[A-Za-z0-9_]*" types "${code}")
  list(TRANSFORM types REPLACE ".*[ \t\r\n]" "")
  list(REMOVE_DUPLICATES names)
  if(types)
    list(REMOVE_ITEM names ${types})
  endif()
  if(NOT names)
    message(FATAL_ERROR "${header} declares no Drv function: the check cannot tell a call")
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Checks the tree below `root` with the given allowances; sets `out_bad` to
# one line a breach, `out_count` to the files read and `out_unused` to the
# allowances that nothing needs.
function(check_tree root allowances out_bad out_count out_unused)
  set(bad "")
  set(used_allowances "")
  set(globs "")
  foreach(top IN LISTS folders)
    if(NOT top IN_LIST not_product)
      list(APPEND globs "${root}/${top}/*")
    endif()
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${root}" ${globs})
  set(sources "")
  foreach(rel IN LISTS files)
    cmake_path(GET rel EXTENSION LAST_ONLY suffix)
    string(TOLOWER "${suffix}" suffix)
    if(suffix IN_LIST code_suffixes)
      list(APPEND sources "${rel}")
    endif()
  endforeach()
  list(LENGTH sources count)
  driver_functions("${root}" drv_functions)
  foreach(rel IN LISTS sources)
    unit_of("${rel}")
    set(from "${unit}")
    derive_ui_unit("${from}")
    set(may ${from} ${may_${from}})
    cmake_path(GET rel PARENT_PATH dir)
    read_code("${root}/${rel}" code)
    drop_comments("${code}" code)
    # A directive is a line of its own; "%:" is the other spelling of "#".
    string(REGEX MATCHALL "\n[ \t]*(#|%:)[ \t]*include[^\n]*" directives "\n${code}")
    foreach(directive IN LISTS directives)
      string(STRIP "${directive}" directive)
      if(NOT directive MATCHES "^(#|%:)[ \t]*include[ \t]*([<\"])([^>\"\n]*)[>\"]")
        string(APPEND bad "  ${rel}: ${directive} (an include names its header in quotes or angle brackets, so that the check can tell what it uses)\n")
        continue()
      endif()
      set(quote "${CMAKE_MATCH_2}")
      set(inc "${CMAKE_MATCH_3}")
      # The header the compiler takes: a quoted name is looked up beside the
      # file first, then from the tree's root; one that steps through "."
      # or ".." is meant from beside the file.
      if(inc MATCHES "^/")
        set(path "${inc}")
      elseif(quote STREQUAL "\"" AND (inc MATCHES "(^|/)\\.\\.?(/|$)" OR EXISTS "${root}/${dir}/${inc}"))
        cmake_path(SET path NORMALIZE "${dir}/${inc}")
      else()
        cmake_path(SET path NORMALIZE "${inc}")
      endif()
      set(shown "${inc}")
      if(NOT path STREQUAL inc)
        set(shown "${inc}, that is ${path}")
      endif()
      if(path MATCHES "^(/|\\.\\./|\\.\\.$)")
        string(APPEND bad "  ${rel}: ${inc} (an include names its header from the tree's root or beside its file, never climbing out of the tree)\n")
        continue()
      endif()
      unit_of("${path}")
      if(unit STREQUAL "" AND EXISTS "${root}/${path}" AND NOT IS_DIRECTORY "${root}/${path}")
        string(APPEND bad "  ${rel}: ${shown} (a file of the tree outside its folders: no folder's rules hold for it)\n")
        continue()
      endif()
      if(unit STREQUAL "" OR unit IN_LIST may OR path IN_LIST free_to_all)
        continue()
      endif()
      if("${rel} -> ${path}" IN_LIST allowances)
        list(APPEND used_allowances "${rel} -> ${path}")
        continue()
      endif()
      set(to "${unit}")
      if(NOT to STREQUAL "Qt" AND NOT to STREQUAL "modbus")
        set(to "${to}/")
      endif()
      string(APPEND bad "  ${rel}: ${shown} (${from}/ may not use ${to}: it ${why_${from}})\n")
    endforeach()
    # A file that declared a driver function itself would pass the include
    # rule: a driver function's name used anywhere in its code (called over
    # several lines, its address taken) counts too, wherever the driver may
    # not be used. Texts and comments may name one.
    if(from STREQUAL "driver" OR "driver" IN_LIST may)
      continue()
    endif()
    string(REGEX REPLACE "${literal_re}" "\"\"" code "${code}")
    string(REGEX MATCHALL "[A-Za-z0-9_]*Drv[A-Za-z0-9_]*" words "${code}")
    set(used "")
    foreach(word IN LISTS words)
      if(word IN_LIST drv_functions)
        set(used "${word}")
        break()
      endif()
    endforeach()
    if(used)
      if("${rel} -> Drv calls" IN_LIST allowances)
        list(APPEND used_allowances "${rel} -> Drv calls")
      else()
        string(APPEND bad "  ${rel}: uses the driver's ${used} (${from}/ may not use driver/: it ${why_${from}})\n")
      endif()
    endif()
  endforeach()
  set(unused "")
  foreach(allowance IN LISTS allowances)
    if(NOT allowance IN_LIST used_allowances)
      string(APPEND unused "  ${allowance}\n")
    endif()
  endforeach()
  set(${out_bad} "${bad}" PARENT_SCOPE)
  set(${out_count} "${count}" PARENT_SCOPE)
  set(${out_unused} "${unused}" PARENT_SCOPE)
endfunction()

if(EXPECT_FAILURE)
  set(root "${WORK_DIR}/layout-breach")
  file(REMOVE_RECURSE "${root}")
  set(breaches "")
  set(keeps "")
  # Writes a planted file: its text is the arguments after `file`, one
  # after the other.
  macro(plant file)
    set(text "")
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 2 ${last})
      string(APPEND text "${ARGV${i}}")
    endforeach()
    file(WRITE "${root}/${file}" "${text}")
  endmacro()
  # Plants a file that breaks the layout once: the check must name it.
  function(breach name file)
    plant(${file} ${ARGN})
    set(breaches ${breaches} "${name}|${file}" PARENT_SCOPE)
  endfunction()
  # Plants a file within the layout: the check must not name it.
  function(keep name file)
    plant(${file} ${ARGN})
    set(keeps ${keeps} "${name}|${file}" PARENT_SCOPE)
  endfunction()

  breach("Qt in the control core" control/a.cpp "#include <QString>\n")
  breach("parameters use a page" params/b.h "#include \"screens/dlghome.h\"\n")
  breach("a page includes the driver" screens/c.cpp "#include \"driver/drv.h\"\n")
  breach("the view includes a driver record, spaced" view/d.h "  #  include <driver/drvrecords.h>\n")
  breach("shared code uses its own ui/" common/e.cpp "#include \"common/ui/afxmsgbox.h\"\n")
  breach("a file page calls the driver" files/i.cpp "void Reset() { DrvResetProgram(0); }\n")
  breach("screens use the frame" screens/j.cpp "#include \"app/mainframe.h\"\n")
  breach("a parameter dialog uses the driver" params/ui/k.cpp "#include <QDialog>\n#include \"driver/drv.h\"\n")
  breach("parameters use a driver header" params/l.cpp "#include \"driver/drvcodes.h\"\n")
  breach("a reader uses a driver header" interp/m.h "#include \"driver/drvrecords.h\"\n")
  breach("the core uses the simulated machine" control/n.cpp "#include \"simmachine/simmachine.h\"\n")
  breach("the driver uses the simulated machine" driver/o.cpp "#include \"simmachine/simaxes.h\"\n")
  breach("the servo tool uses a reader" servotool/p.cpp "#include \"interp/gcodeparser.h\"\n")
  breach("a shared window uses a page" common/ui/q.cpp "#include \"screens/bars.h\"\n")
  breach("the frame uses the driver" app/r.cpp "#include \"driver/drv.h\"\n")
  breach("the system layer uses Qt" platform/system/s.cpp "#include <QFile>\n")
  breach("the system layer uses the window layer" platform/system/t.h "#include \"platform/ui/dialog.h\"\n")
  breach("the window layer uses shared code" platform/ui/u.cpp "#include \"common/langstr.h\"\n")
  breach("the driver uses shared code" driver/v.cpp "#include \"common/datapaths.h\"\n")
  breach("the driver uses the core" driver/w.h "#include \"control/globals.h\"\n")
  breach("the simulated machine uses the core" simmachine/x.cpp "#include \"control/interlock.h\"\n")
  breach("the simulated machine uses Qt" simmachine/y.cpp "#include <QTimer>\n")
  breach("shared code uses the parameters" common/z.h "#include \"params/sysparam.h\"\n")
  breach("parameters use a reader" params/aa.cpp "#include \"interp/prescan.h\"\n")
  breach("a reader uses the core" interp/ab.cpp "#include \"control/globals.h\"\n")
  breach("a reader's window uses the core" interp/ui/ac.cpp "#include \"control/axismotion.h\"\n")
  breach("parameters use their own ui/" params/ad.cpp "#include \"params/ui/dlgparameter.h\"\n")
  breach("the core uses the window layer" control/ae.cpp "#include \"platform/ui/dialog.h\"\n")
  breach("the core uses a shared window" control/af.h "#include \"common/ui/dlgmessage.h\"\n")
  breach("the core uses the frame" control/ag.cpp "#include \"app/mainframe.h\"\n")
  breach("the view uses a file page" view/ah.cpp "#include \"files/writenames.h\"\n")
  breach("a file page uses the view" files/ai.cpp "#include \"view/trackview.h\"\n")
  breach("a file page uses the screens" files/aj.cpp "#include \"screens/bars.h\"\n")
  breach("the view uses the screens" view/ba.cpp "#include \"screens/bars.h\"\n")
  breach("the view uses the simulated machine" view/ak.cpp "#include \"simmachine/simmachine.h\"\n")
  breach("the frame uses the servo tool" app/al.cpp "#include \"servotool/servoapp.h\"\n")
  breach("the frame uses the launcher" app/bb.cpp "#include \"launcher/launch.h\"\n")
  breach("shared code calls the driver" common/am.cpp "int Axes() { return DrvGetAxisCount(); }\n")
  breach("a parameter dialog calls the driver" params/ui/an.cpp "void Send() {\n  DrvSetParam(1, 2);\n}\n")
  breach("the frame calls the driver" app/ao.cpp "bool Busy() { return DrvIsAxisBusy(0); }\n")
  breach("an allowed driver include allows no calls" app/oldmonitor.cpp
         "#include \"driver/drv.h\"\nvoid Poll() { DrvReadState(); }\n")
  breach("allowed calls allow no driver include" app/oldalarms.cpp
         "#include \"driver/drvcodes.h\"\nvoid Poll() { DrvReadAlarms(); }\n")
  breach("an allowed file takes no other driver header" interp/progrecords.h
         "#include \"driver/drvrecords.h\"\n#include \"driver/drv.h\"\n")
  breach("the servo tool uses shared code" servotool/ap.cpp "#include \"common/langstr.h\"\n")
  breach("the servo tool uses the driver" servotool/aq.cpp "#include \"driver/drv.h\"\n")
  breach("the servo tool calls the driver" servotool/ar.cpp "void Open() { DrvOpen(); }\n")
  breach("the launcher uses Qt" launcher/as.cpp "#include <QProcess>\n")
  breach("the launcher uses the window layer" launcher/at.cpp "#include \"platform/ui/uiapp.h\"\n")
  breach("libmodbus outside the servo tool" control/au.cpp "#include <modbus/modbus.h>\n")
  breach("a bitmap uses the window layer" resources/bitmaps/av.cpp "#include \"platform/ui/resources.h\"\n")
  breach("a page uses the tests" screens/aw.cpp "#include \"tests/testsupport/fakeclock.h\"\n")
  breach("a new ui/ keeps its folder's rules" control/ui/ax.cpp "#include \"screens/bars.h\"\n")
  breach("a nested folder keeps its folder's rules" files/net/ay.cpp "#include \"driver/drv.h\"\n")
  breach("a shared window uses a parameter dialog" common/ui/az.cpp "#include \"params/ui/dlgparameter.h\"\n")
  # The ways round the rules that a plain search of lines would let pass.
  breach("a relative include reaches the driver" app/splash.cpp "#include \"../driver/drv.h\"\n")
  breach("a relative include reaches the core" interp/prescan.cpp "#include \"../control/globals.h\"\n")
  breach("a driver call with its ( on the next line" app/be.cpp "bool Busy() {\n  return DrvIsAxisBusy\n      (1);\n}\n")
  breach("a driver function's address taken" files/bf.cpp "int (*busy)(int) = &DrvIsAxisBusy;\n")
  breach("a .cc file of the frame includes the driver" app/bg.cc "#include \"driver/drv.h\"\n")
  breach("a .hpp header of the frame includes the driver" app/bh.hpp "#include <driver/drv.h>\n")
  breach("a driver function's name split by a line splice" screens/bi.cpp "void Stop() { DrvSt\\\nop(1); }\n")
  breach("a page reaches the driver by a nested relative include" files/net/bj.cpp
         "#include \"../../driver/drvcodes.h\"\n")
  breach("an include that climbs out of the tree" view/bk.cpp "#include \"../../elsewhere/drv.h\"\n")
  breach("an include by a path from the file system's root" screens/bl.cpp "#include \"${root}/driver/drv.h\"\n")
  breach("an include through a macro" app/bm.cpp "#define DRIVER \"driver/drv.h\"\n#include DRIVER\n")
  breach("a header of the tree outside its folders" app/bn.cpp "#include \"drvshim.h\"\n")
  breach("an include spelt with %:" view/bo.h "%:include \"driver/drv.h\"\n")
  breach("a call after a raw string" app/bp.cpp
         "const char* kText = R\"x(a \"quote\" and /* no comment)x\";\nvoid Stop() { DrvStop(1); }\n")

  keep("the key numbers in the core" control/f.h
       "#include \"platform/ui/wintypes.h\"\n#include <vector>\n#include <sys/stat.h>\n")
  keep("a parameter dialog's own uses" params/ui/g.cpp
       "#include <QDialog>\n#include \"platform/ui/dialog.h\"\n#include \"common/ui/dlgmessage.h\"\n#include \"params/sysparam.h\"\n#include \"common/langstr.h\"\n#include \"platform/system/files.h\"\n")
  keep("a page asks the core and has a handler named like a call" screens/h.cpp
       "#include \"control/axismotion.h\"\n#include <QWidget>\nint OnDrvReply(int);\n// DrvStop(0) is the core's to call\n")
  keep("a page uses the view, a file page and the lower windows" screens/ha.cpp
       "#include \"view/trackview.h\"\n#include \"files/writenames.h\"\n#include \"interp/ui/dlgprogress.h\"\n#include \"params/ui/dlgparameter.h\"\n")
  keep("a reader's window uses the lower windows" interp/ui/hb.cpp
       "#include <QWidget>\n#include \"interp/prescan.h\"\n#include \"params/ui/dlgparameter.h\"\n#include \"common/ui/dlgmessage.h\"\n#include \"platform/ui/dialog.h\"\n")
  keep("the frame uses pages, core and simulated machine" app/hc.cpp
       "#include <QApplication>\n#include \"screens/bars.h\"\n#include \"control/globals.h\"\n#include \"simmachine/simmachine.h\"\n#include \"view/trackview.h\"\n")
  keep("an allowed frame file" app/oldframe.cpp "#include \"driver/drv.h\"\nvoid Close() { DrvClose(); }\n")
  keep("the simulated machine uses driver and readers" simmachine/hd.cpp
       "#include \"driver/drvrecords.h\"\n#include \"interp/gcodeparser.h\"\n#include \"params/sysparam.h\"\nvoid Open() { DrvOpen(); }\n")
  keep("the core calls the driver" control/he.cpp "#include \"driver/drv.h\"\nvoid Stop() { DrvStop(0); }\n")
  keep("the servo tool's own uses" servotool/hf.cpp
       "#include <modbus/modbus.h>\n#include <QTableWidget>\n#include \"platform/ui/gridctrl.h\"\n#include \"platform/system/files.h\"\n")
  keep("a bitmap drawn with Qt" resources/bitmaps/hg.cpp "#include <QPainter>\n#include \"resources/bitmaps/bitmaps.h\"\n")
  keep("the window layer's own uses" platform/ui/hh.cpp
       "#include <QWidget>\n#include \"platform/system/files.h\"\n#include \"resources/bitmaps/bitmaps.h\"\n")
  keep("shared code uses the system and libraries" common/hi.cpp
       "#include \"platform/system/files.h\"\n#include <openssl/evp.h>\n#include <zlib.h>\n")
  keep("an include put out of use" control/hj.cpp "// #include <QString>\n")
  keep("a header beside its source" screens/hk.cpp "#include \"hk.h\"\n")
  keep("a page uses the driver's records through the core" screens/hl.cpp
       "#include \"control/cycles.h\"\nDrvPatternRecord Pattern(const DrvStatusBlock& status);\n"
       "DrvWorkOffsetRecord g_offset{};\nDrvVersionBlock g_version;\nDrvSnapshotValues g_values;\n"
       "int g_size = sizeof(DrvStatusBlock);\n")
  keep("a multi-line comment and texts name driver functions" files/hm.cpp
       "/* The core, not the page, calls\n   DrvStop(1) and DrvIsAxisBusy\n   (1). */\n"
       "const char* kWhy = \"DrvOpen failed\";\nconst char* kRaw = R\"(DrvClose(\"now\"))\";\n"
       "char kQuote = '\"'; // \"DrvStop(1)\n")
  keep("a relative include within the rules" screens/hn.cpp "#include \"../control/axismotion.h\"\n")
  keep("an include in a comment" app/ho.cpp "/*\n#include \"driver/drv.h\"\n*/\n")
  # The driver's own header, whose declarations name its functions.
  keep("the driver's header" driver/drv.h
       "#pragma once\n#include \"driver/drvrecords.h\"\n#include \"platform/system/device.h\"\n"
       "bool DrvOpen();\nbool DrvClose();\nvoid DrvStop(int axis);\nint DrvIsAxisBusy(int axis);\n"
       "void DrvResetProgram(int);\nint DrvGetAxisCount();\nvoid DrvSetParam(int number,\n"
       "                 int value);\nvoid DrvReadState();\nvoid DrvReadAlarms();\n"
       "DrvVersionBlock* DrvReadVersion(DrvVersionBlock* out);\nvoid DrvReadStatusBlock(DrvStatusBlock* out);\n"
       "// DrvStatusBlock(...) is a record, not a call.\n"
       "struct DrvSnapshotValues {\n  DrvSnapshotValues();\n};\n")
  # A header beside the folders, which no folder's rules reach.
  file(WRITE "${root}/drvshim.h" "#include \"driver/drv.h\"\n")

  set(sample_allowances
    "interp/progrecords.h -> driver/drvrecords.h"
    "app/oldframe.cpp -> driver/drv.h"
    "app/oldframe.cpp -> Drv calls"
    "app/oldmonitor.cpp -> driver/drv.h"
    "app/oldalarms.cpp -> Drv calls"
    "app/gone.cpp -> driver/drv.h")
  check_tree("${root}" "${sample_allowances}" bad count unused)
  file(REMOVE_RECURSE "${root}")

  set(bad "\n${bad}")
  set(faults "")
  foreach(entry IN LISTS breaches)
    string(REGEX MATCH "^(.*)\\|(.*)$" _ "${entry}")
    string(FIND "${bad}" "\n  ${CMAKE_MATCH_2}: " at)
    if(at EQUAL -1)
      string(APPEND faults "  missed: ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})\n")
    endif()
  endforeach()
  foreach(entry IN LISTS keeps)
    string(REGEX MATCH "^(.*)\\|(.*)$" _ "${entry}")
    string(FIND "${bad}" "\n  ${CMAKE_MATCH_2}: " at)
    if(NOT at EQUAL -1)
      string(APPEND faults "  reported though allowed: ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})\n")
    endif()
  endforeach()
  string(REGEX MATCHALL "\n  " lines "${bad}")
  list(LENGTH lines found)
  list(LENGTH breaches planted)
  if(NOT found EQUAL planted)
    string(APPEND faults "  ${planted} breaches planted, ${found} reported\n")
  endif()
  if(NOT unused STREQUAL "  app/gone.cpp -> driver/drv.h\n")
    string(APPEND faults "  allowances said to be unused:\n${unused}")
  endif()
  if(faults)
    message(FATAL_ERROR "the check went wrong on the sample tree:\n${faults}its report:${bad}")
  endif()
  message(STATUS "the check finds all ${planted} breaches of the sample tree and nothing else")
  return()
endif()

check_tree("${SOURCE_DIR}" "${allowances}" bad count unused)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found below ${SOURCE_DIR}")
endif()
if(unused)
  message(STATUS "allowances nothing needs any more (drop them from check_layout.cmake):\n${unused}")
endif()
if(bad)
  message(FATAL_ERROR "uses that turn the layers upside down:\n${bad}")
endif()
message(STATUS "${count} files checked, every use within the layout")
