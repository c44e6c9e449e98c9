# Fails when a file of a layer includes a project header from a folder the
# layer does not build on (called by tramex_library at build time).
#   LAYER    the layer's target name (for the message)
#   ROOT     the project's top folder
#   DIRS     the layer's folders
#   ALLOWED  the folders its files may include from
#   STAMP    file written when every include is allowed
#   WIDGETS  (may be empty) Qt's Widgets header folder: the layer is logic
#            without widgets, and an include of a header from there fails
cmake_minimum_required(VERSION 3.25)
set(project_tops agent libqor platform gui editor installer)
set(faults)
foreach(d IN LISTS DIRS)
  file(GLOB files ${ROOT}/${d}/*.h ${ROOT}/${d}/*.cpp)
  foreach(f IN LISTS files)
    if(WIDGETS)
      file(STRINGS ${f} system_lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
      foreach(line IN LISTS system_lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" inc "${line}")
        string(REGEX REPLACE "^QtWidgets/" "" bare "${inc}")
        if(NOT bare STREQUAL inc OR (NOT inc MATCHES "/" AND EXISTS ${WIDGETS}/${inc}))
          file(RELATIVE_PATH rel ${ROOT} ${f})
          list(APPEND faults "  ${rel}: <${inc}> (a Qt Widgets header)")
        endif()
      endforeach()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${line}")
      string(REGEX MATCH "^[^/]+" top "${inc}")
      if(NOT top IN_LIST project_tops)
        continue()
      endif()
      get_filename_component(folder ${inc} DIRECTORY)
      if(NOT folder IN_LIST ALLOWED)
        file(RELATIVE_PATH rel ${ROOT} ${f})
        list(APPEND faults "  ${rel}: ${inc}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n" text "${faults}")
  message(FATAL_ERROR "Layer ${LAYER} includes from folders it does not build on "
                      "(allowed: ${ALLOWED}):\n${text}")
endif()
file(WRITE ${STAMP} "ok\n")
