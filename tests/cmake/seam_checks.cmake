# Runs the build's seam checks (cmake/Zoza.cmake) on a small made-up tree:
#   cmake -DCASE=<case> -DWORK=<empty folder> -P seam_checks.cmake
# Cases: "clean" (public headers across libraries, own internal headers, a
# lower layer used: passes), "foreign-internal" (a library includes another
# library's internal header), "escaping-internal" (an internal include that
# climbs out of the library's own internal folder), "upward-link" (a core
# library uses an interface library), "editing-upward" (the editing library
# uses an interface library), "editing-widgets" (the editing library links Qt
# Widgets), "editing-widgets-through" (it links a core library that links Qt
# Widgets). The failing cases end with the check's error, which the test
# matches.
cmake_minimum_required(VERSION 3.25)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
include(${root}/cmake/Zoza.cmake)

set(PROJECT_SOURCE_DIR ${WORK})
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/gp/shared/shared.h "#pragma once\n")
file(WRITE ${WORK}/gp/shared/internal/shared_impl.h "#pragma once\n")
file(WRITE ${WORK}/gp/shared/shared.cpp
     "#include \"shared.h\"\n#include \"internal/shared_impl.h\"\n")
file(WRITE ${WORK}/app/score/score.cpp "#include \"shared.h\"\n#  include <internal/score_impl.h>\n")
file(WRITE ${WORK}/app/score/internal/score_impl.h "#pragma once\n")

if(CASE STREQUAL "foreign-internal")
  file(APPEND ${WORK}/app/score/internal/score_impl.h "#include \"internal/shared_impl.h\"\n")
elseif(CASE STREQUAL "escaping-internal")
  file(APPEND ${WORK}/app/score/score.cpp "#include \"../../gp/shared/internal/shared_impl.h\"\n")
elseif(NOT CASE MATCHES "^(clean|upward-link|editing-upward|editing-widgets|editing-widgets-through)$")
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

zoza_check_internal_includes(${WORK}/gp/shared ${WORK}/gp/shared)
zoza_check_internal_includes(${WORK}/app/score ${WORK}/app/score)

# The layers as zoza_subsystem records them.
foreach(lib docshared:gp/shared score:app/score editing:app/editing shell:app/shell)
  string(REPLACE ":" ";" parts ${lib})
  list(GET parts 0 name)
  list(GET parts 1 folder)
  zoza_layer_of(${WORK}/${folder} layer)
  set_property(GLOBAL APPEND PROPERTY ZOZA_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY ZOZA_LAYER_${name} ${layer})
endforeach()
set_property(GLOBAL PROPERTY ZOZA_DEPS_score docshared Qt6::Core)
set_property(GLOBAL PROPERTY ZOZA_DEPS_editing score docshared Qt6::Gui)
set_property(GLOBAL PROPERTY ZOZA_DEPS_shell editing score docshared Qt6::Widgets)
if(CASE STREQUAL "upward-link")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_score shell)
elseif(CASE STREQUAL "editing-upward")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_editing shell)
elseif(CASE STREQUAL "editing-widgets")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_editing Qt6::Widgets)
elseif(CASE STREQUAL "editing-widgets-through")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_score Qt6::Widgets)
endif()
zoza_check_layering()
message(STATUS "seams hold")
