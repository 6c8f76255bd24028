# Runs the build's seam checks (cmake/Zoza.cmake) on a small made-up tree:
#   cmake -DCASE=<case> -DWORK=<empty folder> -P seam_checks.cmake
# Cases: "clean" (public headers across libraries, own internal headers, a
# lower layer used: passes), "foreign-internal" (a library includes another
# library's internal header), "escaping-internal" (an internal include that
# climbs out of the library's own internal folder), "upward-link" (a core
# library uses an interface library), "editing-upward" (the editing library
# uses an interface library), "editing-widgets" (the editing library links Qt
# Widgets), "editing-widgets-through" (it links a core library that links Qt
# Widgets), "component-shell" (a window component uses the window's shell),
# "component-component" (a window component uses another one),
# "component-component-through" (it does so through a library of its own
# layer). The failing cases end with the check's error, which the test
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
elseif(NOT CASE MATCHES
       "^(clean|upward-link|editing-upward|editing-widgets|editing-widgets-through|component-[a-z-]+)$")
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

zoza_check_internal_includes(${WORK}/gp/shared ${WORK}/gp/shared)
zoza_check_internal_includes(${WORK}/app/score ${WORK}/app/score)

# The layers as zoza_subsystem records them.
foreach(lib docshared:gp/shared score:app/score editing:app/editing shell:app/shell views:app/views
            mainwindow:app/mainwindow window_core:app/mainwindow/core status_bar:app/mainwindow/status_bar
            midi_input:app/mainwindow/midi_input)
  string(REPLACE ":" ";" parts ${lib})
  list(GET parts 0 name)
  list(GET parts 1 folder)
  zoza_layer_of(${WORK}/${folder} layer)
  zoza_window_part_of(${WORK}/${folder} part)
  set_property(GLOBAL APPEND PROPERTY ZOZA_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY ZOZA_LAYER_${name} ${layer})
  set_property(GLOBAL PROPERTY ZOZA_WINDOW_PART_${name} "${part}")
endforeach()
set_property(GLOBAL PROPERTY ZOZA_DEPS_score docshared Qt6::Core)
set_property(GLOBAL PROPERTY ZOZA_DEPS_editing score docshared Qt6::Gui)
set_property(GLOBAL PROPERTY ZOZA_DEPS_shell editing score docshared Qt6::Widgets)
set_property(GLOBAL PROPERTY ZOZA_DEPS_views shell score Qt6::Widgets)
# The window: components use the core and the libraries below; the shell uses them all.
set_property(GLOBAL PROPERTY ZOZA_DEPS_window_core editing score)
set_property(GLOBAL PROPERTY ZOZA_DEPS_status_bar window_core views shell)
set_property(GLOBAL PROPERTY ZOZA_DEPS_midi_input window_core shell)
set_property(GLOBAL PROPERTY ZOZA_DEPS_mainwindow status_bar midi_input window_core views shell)
if(CASE STREQUAL "upward-link")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_score shell)
elseif(CASE STREQUAL "editing-upward")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_editing shell)
elseif(CASE STREQUAL "editing-widgets")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_editing Qt6::Widgets)
elseif(CASE STREQUAL "editing-widgets-through")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_score Qt6::Widgets)
elseif(CASE STREQUAL "component-shell")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_status_bar mainwindow)
elseif(CASE STREQUAL "component-component")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_midi_input status_bar)
elseif(CASE STREQUAL "component-component-through")
  set_property(GLOBAL APPEND PROPERTY ZOZA_DEPS_views midi_input)
endif()
zoza_check_layering()
message(STATUS "seams hold")
