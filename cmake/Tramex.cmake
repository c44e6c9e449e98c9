# Helpers shared by every CMakeLists of the project.

# tramex_library(name DIRS d... [EXCLUDE f...] LIBS l... [SIN_WIDGETS])
# One layer of the project: a static library made of every .cpp of the given
# folders (new files are picked up on the next build). Headers are included by
# their path from the top ("agent/config/configuracion.h").
#
# Layers depend one way. A layer's files may include headers of its own
# folders and of the folders of the layers it links (directly or through
# them), nothing else: an include that reaches up or sideways fails the build
# before the layer compiles (cmake/check_layers.cmake), so a loop between
# folders can never come back unnoticed.
#
# SIN_WIDGETS: a layer of logic that windows only show (the workflows of the
# two windows): including a Qt Widgets header fails the build too.
function(tramex_library name)
  cmake_parse_arguments(T "SIN_WIDGETS" "" "DIRS;EXCLUDE;LIBS" ${ARGN})
  set(srcs)
  set(scanned)
  foreach(d IN LISTS T_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    file(GLOB h CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${s})
    list(APPEND scanned ${s} ${h})
  endforeach()
  foreach(e IN LISTS T_EXCLUDE)
    list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/${e})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// header-only layer\n")
    set(srcs ${stub})
  endif()

  # Folders this layer may include: its own and those of every layer below.
  set(allowed ${T_DIRS})
  foreach(l IN LISTS T_LIBS)
    if(TARGET ${l})
      get_target_property(below ${l} TRAMEX_LAYER_ALLOWED)
      if(below)
        list(APPEND allowed ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(widgets "")
  if(T_SIN_WIDGETS)
    # The folder of Qt's Widgets headers: an include of a file found there
    # is a widget.
    get_target_property(qt_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    foreach(d IN LISTS qt_dirs)
      if(d MATCHES "/QtWidgets$")
        set(widgets ${d})
      endif()
    endforeach()
    if(NOT widgets)
      message(FATAL_ERROR "${name}: the Qt Widgets header folder was not found")
    endif()
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.layers)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DLAYER=${name}" "-DROOT=${PROJECT_SOURCE_DIR}"
            "-DDIRS=${T_DIRS}" "-DALLOWED=${allowed}" "-DSTAMP=${stamp}" "-DWIDGETS=${widgets}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${scanned} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of layer ${name}"
    VERBATIM)

  add_library(${name} STATIC ${srcs} ${stamp})
  set_target_properties(${name} PROPERTIES TRAMEX_LAYER_ALLOWED "${allowed}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TRAMEX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()

# tramex_version_resource(target internal_name description)
# Embeds the eight version fields in the program file (ELF section ".zevver"),
# readable without running the program (platform/version/version_info.h).
function(tramex_version_resource target internal description)
  set(ZEV_VR_INTERNAL ${internal})
  set(ZEV_VR_DESCRIPTION ${description})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/platform/version/version_resource.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Adds every immediate subfolder of `dir` that has a CMakeLists.txt.
function(tramex_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${dir}/*)
  foreach(c IN LISTS children)
    if(IS_DIRECTORY ${c} AND EXISTS ${c}/CMakeLists.txt)
      add_subdirectory(${c})
    endif()
  endforeach()
endfunction()

# tramex_gtest(name SOURCES s... LIBS l... [PROGRAMAS p...] [TIMEOUT s] [LABELS l...])
# A GoogleTest program registered with CTest. The paths of the project's own
# programs reach the tests as definitions, so integration tests start the real
# binaries: the agent and the tools always, the windows' programs named in
# PROGRAMAS (P_BIN, upper case) too; each is built before the test program,
# which does not link it.
function(tramex_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;PROGRAMAS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TRAMEX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TRAMEX_BIN="$<TARGET_FILE:Tramex>"
    TRAMEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TRAMEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(${name} Tramex)
  foreach(p IN LISTS T_PROGRAMAS)
    string(TOUPPER ${p} up)
    target_compile_definitions(${name} PRIVATE ${up}_BIN="$<TARGET_FILE:${p}>")
    add_dependencies(${name} ${p})
  endforeach()
  foreach(tool IN ITEMS zevsc hostsim clientsim)
    if(TARGET ${tool})
      string(TOUPPER ${tool} up)
      target_compile_definitions(${name} PRIVATE ${up}_BIN="$<TARGET_FILE:${tool}>")
      add_dependencies(${name} ${tool})
    endif()
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The embedded service manager of a test process (and of the programs it
  # starts outside a distribution folder) finds the service host of this
  # build through the test hook ZEVSCM_HOST: no build path is compiled in.
  # The discovered tests get their properties as one flat list of names and
  # values: the environment goes before the labels, and the labels only when
  # there are some, so that no value is taken for a property's name.
  set(propiedades TIMEOUT ${T_TIMEOUT} ENVIRONMENT "ZEVSCM_HOST=${PROJECT_BINARY_DIR}/tools/zevsc/zevsc")
  if(T_LABELS)
    list(APPEND propiedades LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${propiedades})
endfunction()

# tramex_bench_agente(name source) - a benchmark program that starts the real
# agent and the host simulator of this build.
function(tramex_bench_agente name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${TRAMEX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE tramex_pruebas)
  target_compile_definitions(${name} PRIVATE
    TRAMEX_BIN="$<TARGET_FILE:Tramex>"
    TRAMEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HOSTSIM_BIN="$<TARGET_FILE:hostsim>")
  add_dependencies(${name} Tramex hostsim)
endfunction()
