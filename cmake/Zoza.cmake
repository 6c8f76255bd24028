# Layers, lowest first. A library may use libraries of its own layer or below,
# never above: platform <- cores <- editing <- interface <- launcher.
#   0 platform: the stand-ins for the target platform's interfaces
#   1 cores: gp/*, app/score, app/playback, app/midifile, app/render (and its notation rules), app/music
#   2 editing: app/editing, the score edits and the undo history, without widgets
#   3 interface: app/shell, app/mainwindow, app/views, app/dialogs, app/songsterr
# Within the interface, the window is a shell (app/mainwindow) over a core
# (app/mainwindow/core) and one library per component (app/mainwindow/<topic>):
# a component may use the core and the layers below, never the shell or
# another component; the shell wires them together.
option(ZOZA_PCH "Precompile the JSON, Qt and GoogleTest headers that most sources parse" ON)

# The headers that nearly every source of the cores, the interface and the
# tests parses, precompiled once per target. Force-included, so they also
# reach sources that do not include them themselves. The project's JSON type
# (which brings the JSON library) rather than the library alone, so that every
# source sees how the type frees its values.
set(ZOZA_PCH_HEADERS ${PROJECT_SOURCE_DIR}/gp/shared/zoza_json.h <QByteArray> <QString>)

# One precompiled header for all the libraries and one for all the test
# programs, built by a small target each and reused by the rest: a header
# precompiled per target cost as much as compiling a large library again.
# The owner is made with the flags of the kind of target that reuses it
# (optimisation, position-independent code, sanitizers), which the compiler
# requires of a precompiled header; the definitions a target adds of its own
# appear in none of these headers. zoza_pch(<target> LIBRARY|TEST)
function(zoza_pch target kind)
  if(kind STREQUAL "LIBRARY")
    set(owner zoza_pch_library)
  else()
    set(owner zoza_pch_test)
  endif()
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/${owner}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "int main() { return 0; }\n")
    endif()
    if(kind STREQUAL "LIBRARY")
      add_library(${owner} STATIC ${source})
      target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json Qt6::Core)
      target_precompile_headers(${owner} PRIVATE ${ZOZA_PCH_HEADERS})
    else()
      add_executable(${owner} ${source})
      set_target_properties(${owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      if(ZOZA_SANITIZE)
        target_compile_options(${owner} PRIVATE -O0)
      endif()
      target_link_libraries(${owner} PRIVATE GTest::gtest nlohmann_json::nlohmann_json Qt6::Core)
      target_precompile_headers(${owner} PRIVATE <gtest/gtest.h> ${ZOZA_PCH_HEADERS})
    endif()
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

option(ZOZA_UNITY "Compile the sources of each library and test program in batches (unity build)" ON)
set(ZOZA_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")

# Unity build: a library or test program compiles its sources in batches of
# ZOZA_UNITY_BATCH, one translation unit each, which parses the shared headers
# and instantiates their templates once per batch instead of once per file.
# Names local to a file (static functions, anonymous namespaces) must not
# collide within a target; a source that cannot share a unit is kept out with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
function(zoza_unity target)
  if(ZOZA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZOZA_UNITY_BATCH})
    # GCC warns when a class derives from a type of an anonymous namespace
    # outside the main file, meant for headers; in a batch every source is
    # such a file, and a test derived from its file's fixture is the usual case.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

function(zoza_layer_of folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
  if(rel MATCHES "^platform/")
    set(${out} 0 PARENT_SCOPE)
  elseif(rel MATCHES "^gp/" OR rel MATCHES "^app/(score|playback|midifile|render|render/notation|music)$")
    set(${out} 1 PARENT_SCOPE)
  elseif(rel MATCHES "^app/editing$")
    set(${out} 2 PARENT_SCOPE)
  elseif(rel MATCHES "^app/")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} 4 PARENT_SCOPE)
  endif()
endfunction()

# The part of the window a folder holds: "shell", "core", "component", or
# empty outside the window.
function(zoza_window_part_of folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
  if(rel STREQUAL "app/mainwindow")
    set(${out} shell PARENT_SCOPE)
  elseif(rel STREQUAL "app/mainwindow/core")
    set(${out} core PARENT_SCOPE)
  elseif(rel MATCHES "^app/mainwindow/[^/]+$")
    set(${out} component PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# zoza_subsystem(<target> [DEPS <libs>...])
# A static library of every .cpp of the calling folder and its internal/
# folder. Each subsystem is a target of its own so that tests link exactly
# what they test. Its include root is its own folder: public headers sit there,
# implementation headers in internal/ beside them, included as
# "internal/<name>.h" by the library itself and its tests only (checked at
# configure time). A folder with no sources yet becomes an interface library,
# so that dependants still link.
function(zoza_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.h)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json ${ARG_DEPS})
    zoza_unity(${target})
    # The platform layer's small libraries use neither JSON nor Qt's core types.
    if(ZOZA_PCH AND NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/platform/")
      zoza_pch(${target} LIBRARY)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE nlohmann_json::nlohmann_json ${ARG_DEPS})
  endif()
  zoza_layer_of(${CMAKE_CURRENT_SOURCE_DIR} layer)
  zoza_window_part_of(${CMAKE_CURRENT_SOURCE_DIR} part)
  set_property(GLOBAL APPEND PROPERTY ZOZA_SUBSYSTEMS ${target})
  set_property(GLOBAL PROPERTY ZOZA_LAYER_${target} ${layer})
  set_property(GLOBAL PROPERTY ZOZA_WINDOW_PART_${target} "${part}")
  set_property(GLOBAL PROPERTY ZOZA_DEPS_${target} ${ARG_DEPS})
  zoza_check_internal_includes(${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Fails the configuration when a source file of <folder> includes an
# "internal/" header that is not in <owner>/internal: libraries reach each
# other through public headers only.
function(zoza_check_internal_includes folder owner)
  file(GLOB files ${folder}/*.cpp ${folder}/*.h ${folder}/internal/*.cpp ${folder}/internal/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*internal/")
    foreach(line ${lines})
      string(REGEX REPLACE "^.*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      if(NOT header MATCHES "^internal/[^/]+$" OR NOT EXISTS ${owner}/${header})
        file(RELATIVE_PATH rf ${PROJECT_SOURCE_DIR} ${f})
        message(FATAL_ERROR "${rf} includes \"${header}\", which is not its own library's internal header")
      endif()
    endforeach()
  endforeach()
endfunction()

# The libraries <target> links, directly or through the subsystems it links,
# each once.
function(zoza_linked_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    get_property(deps GLOBAL PROPERTY ZOZA_DEPS_${t})
    foreach(d ${deps})
      if(NOT d IN_LIST seen)
        list(APPEND seen ${d})
        list(APPEND queue ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when a subsystem links one of a higher layer, when
# a library of the editing layer links Qt Widgets, even through another
# library (the edits and the undo history build and are tested without any
# widget), or when a window component links the window's shell or another
# component, even through another library (components talk through the
# shell's wiring and the core).
function(zoza_check_layering)
  get_property(targets GLOBAL PROPERTY ZOZA_SUBSYSTEMS)
  foreach(t ${targets})
    get_property(layer GLOBAL PROPERTY ZOZA_LAYER_${t})
    get_property(deps GLOBAL PROPERTY ZOZA_DEPS_${t})
    foreach(d ${deps})
      get_property(dl GLOBAL PROPERTY ZOZA_LAYER_${d})
      if(NOT "${dl}" STREQUAL "" AND dl GREATER layer)
        message(FATAL_ERROR "${t} (layer ${layer}) must not use ${d} (layer ${dl})")
      endif()
    endforeach()
    if(layer EQUAL 2)
      zoza_linked_closure(${t} linked)
      if("Qt6::Widgets" IN_LIST linked)
        message(FATAL_ERROR "${t} (layer ${layer}) must not use Qt6::Widgets")
      endif()
    endif()
    get_property(part GLOBAL PROPERTY ZOZA_WINDOW_PART_${t})
    if(part STREQUAL "component")
      zoza_linked_closure(${t} linked)
      foreach(d ${linked})
        get_property(dpart GLOBAL PROPERTY ZOZA_WINDOW_PART_${d})
        if(dpart STREQUAL "shell" OR dpart STREQUAL "component")
          message(FATAL_ERROR "${t} (window component) must not use ${d}")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# zoza_shipped_library(<target>): one of the two libraries of the assets
# folder. Its own dependencies come from that folder, then from the folder of
# the Qt libraries, and only then from anywhere else. The run path is written
# as DT_RPATH, which the loader searches before LD_LIBRARY_PATH; the newer
# DT_RUNPATH is searched after it, so a library of the same name in a folder
# on that path would be loaded in place of ours. DT_RPATH also serves the
# libraries these load in turn (Qt's own dependencies and plug-ins).
function(zoza_shipped_library target)
  get_target_property(qt_core_location Qt6::Core LOCATION)
  get_filename_component(qt_lib_dir ${qt_core_location} DIRECTORY)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ZOZA_ASSETS_DIR}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN;${qt_lib_dir}")
  target_link_options(${target} PRIVATE "LINKER:--disable-new-dtags")
endfunction()

# zoza_add_subdirectories() adds every direct sub-folder that has a CMakeLists.txt.
function(zoza_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zoza_add_tests(LIBS <libs>... [HELPERS <sources>...])
# The *_test.cpp files of the calling folder, with the helper sources (*.cpp
# without the suffix), join the one GoogleTest program of the library they
# test: a test folder mirrors its library's folder (tests/score: app/score,
# tests/gp/api/compile: gp/api), and every folder of that tree adds to the
# same program (test_score, test_gp_api), linked with the libraries each
# folder names. The folder's files may use that library's internal headers.
function(zoza_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;HELPERS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(owner "")
  set(probe ${rel})
  while(probe AND NOT owner)
    foreach(base app/${probe} ${probe})
      if(NOT owner AND EXISTS ${PROJECT_SOURCE_DIR}/${base}/CMakeLists.txt AND NOT base MATCHES "^tests")
        set(owner ${PROJECT_SOURCE_DIR}/${base})
      endif()
    endforeach()
    if(probe MATCHES "/")
      string(REGEX REPLACE "/[^/]*$" "" probe "${probe}")
    else()
      set(probe "")
    endif()
  endwhile()
  if(owner)
    file(RELATIVE_PATH program ${PROJECT_SOURCE_DIR} ${owner})
    string(REGEX REPLACE "^app/" "" program "${program}")
  else()
    set(owner ${CMAKE_CURRENT_SOURCE_DIR}/no-library)
    set(program ${rel})
  endif()
  string(REPLACE "/" "_" program "test_${program}")
  zoza_check_internal_includes(${CMAKE_CURRENT_SOURCE_DIR} ${owner})
  if(NOT tests AND NOT ARG_HELPERS)
    return()
  endif()

  if(NOT TARGET ${program})
    add_executable(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC OFF)
    if(ZOZA_SANITIZE)
      # Test programs are mostly assertion and fixture code: unoptimised they
      # build much faster, while the libraries under test keep their flags.
      target_compile_options(${program} PRIVATE -O0)
    endif()
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${program} PRIVATE GTest::gtest GTest::gtest_main)
    # Every test program counts what the work it tests holds, as the program does.
    zoza_count_allocations(${program})
    zoza_unity(${program})
    if(ZOZA_PCH)
      if(owner MATCHES "/platform/")
        target_precompile_headers(${program} PRIVATE <gtest/gtest.h>)
      else()
        target_link_libraries(${program} PRIVATE nlohmann_json::nlohmann_json Qt6::Core)
        zoza_pch(${program} TEST)
      endif()
    endif()
    # Tests find the built program and the source tree's fixtures through these.
    target_compile_definitions(${program} PRIVATE ZOZA_BUILD_DIR="${CMAKE_BINARY_DIR}"
                               ZOZA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${program})
  endif()
  target_sources(${program} PRIVATE ${tests} ${ARG_HELPERS})
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
endfunction()
