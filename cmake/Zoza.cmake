# zoza_subsystem(<target> [DEPS <libs>...])
# A static library of every .cpp below the calling folder. Each subsystem is a
# target of its own so that tests link exactly what they test. A folder with no
# sources yet becomes an interface library, so that dependants still link.
function(zoza_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE nlohmann_json::nlohmann_json ${ARG_DEPS})
  endif()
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

# zoza_add_tests(LIBS <libs>...)
# One GoogleTest program per *_test.cpp file of the calling folder, linked with
# the given libraries; helper sources (*.cpp without the suffix) go into each.
function(zoza_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;HELPERS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(test ${tests})
    get_filename_component(name ${test} NAME_WE)
    set(exe "test_${prefix}_${name}")
    add_executable(${exe} ${test} ${ARG_HELPERS})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC OFF)
    if(ZOZA_SANITIZE)
      # Test programs are mostly assertion and fixture code: unoptimised they
      # build much faster, while the libraries under test keep their flags.
      target_compile_options(${exe} PRIVATE -O0)
    endif()
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE GTest::gtest GTest::gtest_main ${ARG_LIBS})
    # Tests find the built program and the source tree's fixtures through these.
    target_compile_definitions(${exe} PRIVATE ZOZA_BUILD_DIR="${CMAKE_BINARY_DIR}"
                               ZOZA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
